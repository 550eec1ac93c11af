// The emulated PC below the BIOS-rules layer: its first megabyte, its BIOS disk service with the hard
// disks, DOS's drive table, the memory DPMI reports free, and the cold restarts asked of it (recorded,
// never done: the machine running the program is not restarted).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dos/drive_table.h"
#include "dos/emulated_bios.h"
#include "dos/real_mode_memory.h"
#include "engine/host/unique_fd.h"

namespace sorvane::bios {

struct EmulatedMachine {
  explicit EmulatedMachine(DosFreeMemory dosMemory = {}) : memory(dosMemory) {}
  EmulatedMachine(const EmulatedMachine&) = delete;
  EmulatedMachine& operator=(const EmulatedMachine&) = delete;

  // A disk the program was given: a hard disk of the BIOS, or one refused with a code (already reported).
  struct Disk {
    std::string Name;
    int Refusal = 0;
    uint8_t BiosDrive = 0;
  };
  // Adds device as the BIOS's next hard disk.
  void AddHardDisk(const std::string& name, std::unique_ptr<SectorDevice> device, DiskGeometry geometry) {
    disks.push_back({name, 0, static_cast<uint8_t>(kFirstHardDisk + bios.DriveCount())});
    bios.AddDrive(std::move(device), geometry);
  }

  RealModeMemory memory;
  EmulatedBios bios{&memory};
  std::vector<Disk> disks;
  std::unique_ptr<DriveTable> drives;  // none: DOS has no drive beyond the diskettes
  uint64_t freeMemoryBytes = uint64_t{64} << 20;
  int coldRestarts = 0;
  // Held for the machine's life, so that no other program changes its disks meanwhile.
  std::vector<host::UniqueFd> imageLocks;
};

}  // namespace sorvane::bios
