// The engine's platform on Linux: disks from the command line or the machine, locks, restart, memory,
// diagnostics and break signals. DefaultPlatform() answers the program's single instance.
#pragma once

#include <string>
#include <vector>

#include "engine/base/platform.h"
#include "engine/host/disk_arguments.h"
#include "engine/host/volume_locks.h"

namespace sorvane::host {

class HostPlatform final : public Platform {
 public:
  // Partitions may end anywhere on the disk; the chain of extended boot records is read to its end; freeing
  // nothing is no error; a conversion asks nothing more than its dialogue did.
  const PlatformRules& Rules() const override;
  // At most four disks; further arguments are reported on the standard error stream and not used.
  // None: the machine's whole disks.
  void SetDiskArguments(const std::vector<std::string>& disks) override;
  // 4 for an argument whose geometry is malformed, the open's code for a disk that cannot be used.
  [[nodiscard]] int OpenDisk(int n, OpenedDisk* out) override;
  // Holds the volume against the rest of the system, whether it has a drive letter or not.
  [[nodiscard]] int LockVolume(const Volume& volume, int* token) override;
  void UnlockVolume(int token) override;
  [[nodiscard]] int LockDisk(int disk, int* token) override;
  void UnlockDisk(int token) override;
  // Images need nothing. A block device's table is read again by the kernel, after our own locks of its
  // partitions let go (they stay valid as tokens); false when the kernel refuses. Drive letters play no part.
  bool ApplyVolumeChange(const Volume& volume) override;
  // Never restarts the machine, whatever restartMachine says.
  void Restart(const std::vector<std::string>& disksNeedingRestart, bool restartMachine) override;
  uint64_t PhysicalMemory() override;
  void WriteDiagnostic(std::string_view line) override;
  // SIGINT cancels; SIGTERM and SIGHUP cancel and end the program.
  void InstallBreakHandler(void (*handler)(int kind)) override;
  // Linux gives its volumes no drive letters, so there is none to report.
  bool QueryVolume(int driveNumber, uint32_t* serial, std::string* label) override;

 private:
  const DiskArgument* Disk(int n) const;

  std::vector<DiskArgument> disks_;
  VolumeLocks locks_;
};

}  // namespace sorvane::host
