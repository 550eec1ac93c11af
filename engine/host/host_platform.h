// The engine's platform on Linux: disks from the command line or the machine, locks, restart, memory,
// diagnostics and break signals. DefaultPlatform() answers the program's single instance.
#pragma once

#include <string>
#include <vector>

#include "engine/host/disk_arguments.h"
#include "engine/host/volume_locks.h"
#include "engine/platform.h"

namespace sorvane::host {

class HostPlatform final : public Platform {
 public:
  // At most four disks; further arguments are reported on the standard error stream and not used.
  // None: the machine's whole disks.
  void SetDiskArguments(const std::vector<std::string>& disks) override;
  // 4 for an argument whose geometry is malformed, the open's code for a disk that cannot be used.
  int OpenDisk(int n, OpenedDisk* out) override;
  int LockVolume(int n, uint32_t start, uint32_t count, int* token) override;
  void UnlockVolume(int token) override;
  // Images need nothing. A block device's table is read again by the kernel, after our own locks of its
  // partitions let go (they stay valid as tokens); false when the kernel refuses.
  bool ApplyTableChange(int n) override;
  [[noreturn]] void Restart(const std::vector<std::string>& disksNeedingRestart) override;
  uint64_t PhysicalMemory() override;
  void WriteDiagnostic(std::string_view line) override;
  void InstallBreakHandler(void (*handler)(int)) override;
  // Linux gives its volumes no drive letters, so there is none to report.
  bool QueryVolume(int driveNumber, uint32_t* serial, std::string* label) override;

 private:
  const DiskArgument* Disk(int n) const;

  std::vector<DiskArgument> disks_;
  VolumeLocks locks_;
};

}  // namespace sorvane::host
