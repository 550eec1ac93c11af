// The engine's platform under the rules of a PC BIOS and DOS. Disks are the hard disks of an emulated
// machine, reached only through its BIOS disk service by cylinder, head and sector and never from cylinder
// 1024 on; transfers go through a transfer buffer in DOS memory; drive letters, serial numbers and labels are
// DOS's; volume locks are bookkeeping only, and a change to a volume with a drive letter needs a restart.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dos/bios_sector_device.h"
#include "dos/dos_memory_block.h"
#include "dos/emulated_machine.h"
#include "engine/base/platform.h"

namespace sorvane::bios {

class BiosPlatform final : public Platform {
 public:
  // The program's layer: SetDiskArguments builds the machine from the image files named.
  BiosPlatform() = default;
  // A machine built elsewhere (by a test); the disk arguments are then not used.
  explicit BiosPlatform(EmulatedMachine* machine) : machine_(machine) {}
  ~BiosPlatform() override;

  // No partition ends past cylinder 1023 and no chain is followed there; freeing a null block is a bad
  // pointer; a conversion to HPFS asks first.
  const PlatformRules& Rules() const override;
  void SetDiskArguments(const std::vector<std::string>& disks) override;
  // Disk 0 begins a scan: the DOS memory block is taken anew first (8 when DOS has too little). A disk the
  // BIOS does not report, or reports without heads, sectors or cylinders, or whose first sector answers
  // status 0x01, ends the scan without an error; that disk and the ones named after it are reported as
  // left out, with the reason.
  [[nodiscard]] int OpenDisk(int n, OpenedDisk* out) override;
  // Bookkeeping only: DOS cannot be asked whether a volume is in use.
  [[nodiscard]] int LockVolume(const Volume& volume, int* token) override;
  void UnlockVolume(int token) override;
  // DOS keeps what it read of a lettered volume until the machine restarts.
  bool ApplyVolumeChange(const Volume& volume) override;
  // Sends the notice; a cold restart asked for is recorded by the machine and never done.
  void Restart(const std::vector<std::string>& disksNeedingRestart, bool restartMachine) override;
  uint64_t PhysicalMemory() override;
  // DOS has no diagnostics channel: lines are dropped.
  void WriteDiagnostic(std::string_view line) override;
  void InstallBreakHandler(void (*handler)(int kind)) override;
  bool QueryVolume(int driveNumber, uint32_t* serial, std::string* label) override;

  EmulatedMachine* Machine() { return machine_; }
  const DosBlockSplit& DosBlock() const { return split_; }
  int HeldLocks() const { return static_cast<int>(locks_.size()); }

 private:
  [[nodiscard]] int TakeDosMemory();
  void FreeDosMemory();
  // The drive's sectors by the BIOS's extended parameters, read into the transfer buffer; 0 without them.
  uint64_t ExtendedSectorCount(uint8_t biosDrive);
  // Names disk n with why the scan ends there, and every disk named after it; answers kNoSuchDisk.
  [[nodiscard]] int EndScanAt(int n, const std::string& why);

  std::unique_ptr<EmulatedMachine> own_;
  EmulatedMachine* machine_ = nullptr;
  bool blockHeld_ = false;
  uint16_t blockSegment_ = 0;
  DosBlockSplit split_;
  TransferBuffer transfer_;
  std::map<int, Volume> locks_;
  int nextToken_ = 0;
};

}  // namespace sorvane::bios
