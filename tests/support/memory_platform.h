// A platform layer whose disk is a byte map in memory, for tests and fuzz targets that run the engine
// without files and without the Linux layer. It provides DefaultPlatform(): a program or test links it in
// place of engine/host. Test-only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/base/platform.h"

namespace sorvane {

// A sparse disk: sectors not in the map read as zeros. Writes are counted and kept.
class MemoryDisk : public SectorDevice {
 public:
  MemoryDisk(uint32_t sectors) : sectors_(sectors) {}
  uint32_t SectorCount() const override { return sectors_; }
  int Read(uint32_t first, uint32_t count, uint8_t* buffer) override;
  int Write(uint32_t first, uint32_t count, const uint8_t* buffer) override;
  void Put(uint32_t sector, const uint8_t* bytes, size_t size);
  uint64_t writes() const { return writes_; }

 private:
  uint32_t sectors_;
  std::map<uint32_t, std::vector<uint8_t>> data_;
  uint64_t writes_ = 0;
};

// One memory disk with a fixed geometry (none: no disk). Its rules are the Linux layer's unless a test sets
// others; it records the locks and restarts asked of it; every other call succeeds quietly.
class MemoryPlatform : public Platform {
 public:
  MemoryPlatform() = default;
  MemoryPlatform(MemoryDisk* disk, DiskGeometry geometry) : disk_(disk), geometry_(geometry) {}
  void SetDisk(MemoryDisk* disk, DiskGeometry geometry) {
    disk_ = disk;
    geometry_ = geometry;
  }

  PlatformRules rules{.EndBeforeCylinder1024 = false,
                      .ChainEndsPastCylinder1023 = false,
                      .FreeNullAnswer = 0,
                      .AskBeforeConversion = false};
  // A change to a volume with a drive letter needs a restart, as under the BIOS rules; false: every change
  // is taken at once.
  bool restartLetteredVolumes = false;
  std::vector<Volume> locked;           // every volume locked, in order
  std::vector<bool> restarts;           // restartMachine of every restart asked for
  void (*breakHandler)(int kind) = nullptr;  // the engine's, once it installed it

  const PlatformRules& Rules() const override { return rules; }
  void SetDiskArguments(const std::vector<std::string>&) override {}
  int OpenDisk(int n, OpenedDisk* out) override;
  int LockVolume(const Volume& volume, int* token) override {
    locked.push_back(volume);
    *token = static_cast<int>(locked.size());
    return 0;
  }
  void UnlockVolume(int) override {}
  bool ApplyVolumeChange(const Volume& volume) override {
    return !restartLetteredVolumes || volume.DriveLetter == '#';
  }
  // Sends the disks' names to the notice sink, one a line.
  void Restart(const std::vector<std::string>& disks, bool restartMachine) override;
  uint64_t PhysicalMemory() override { return 1ull << 30; }
  void WriteDiagnostic(std::string_view) override {}
  void InstallBreakHandler(void (*handler)(int)) override { breakHandler = handler; }
  bool QueryVolume(int, uint32_t*, std::string*) override { return false; }

 private:
  MemoryDisk* disk_ = nullptr;
  DiskGeometry geometry_;
};

}  // namespace sorvane
