// A platform layer over the one active before it that runs a test's callback when an operation first asks
// to hold a disk, just before the hold is taken: whatever the callback writes to an image is what another
// program wrote there while the operation got ready. Installed for the life of the object; every other call
// goes on to the layer below as it is.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/platform.h"

class DiskHoldHook final : public sorvane::Platform {
 public:
  explicit DiskHoldHook(std::function<void()> beforeFirstHold);
  ~DiskHoldHook() override;
  DiskHoldHook(const DiskHoldHook&) = delete;
  DiskHoldHook& operator=(const DiskHoldHook&) = delete;

  // How many holds were asked for while installed.
  int holds() const { return holds_; }

  const sorvane::PlatformRules& Rules() const override { return below_.Rules(); }
  void SetDiskArguments(const std::vector<std::string>& disks) override { below_.SetDiskArguments(disks); }
  int OpenDisk(int n, sorvane::OpenedDisk* out) override { return below_.OpenDisk(n, out); }
  int LockVolume(const sorvane::Volume& volume, int* token) override { return below_.LockVolume(volume, token); }
  void UnlockVolume(int token) override { below_.UnlockVolume(token); }
  int LockDisk(int disk, int* token) override;
  void UnlockDisk(int token) override { below_.UnlockDisk(token); }
  bool ApplyVolumeChange(const sorvane::Volume& volume) override { return below_.ApplyVolumeChange(volume); }
  void Restart(const std::vector<std::string>& disks, bool restartMachine) override {
    below_.Restart(disks, restartMachine);
  }
  uint64_t PhysicalMemory() override { return below_.PhysicalMemory(); }
  void WriteDiagnostic(std::string_view line) override { below_.WriteDiagnostic(line); }
  void InstallBreakHandler(void (*handler)(int kind)) override { below_.InstallBreakHandler(handler); }
  bool QueryVolume(int driveNumber, uint32_t* serial, std::string* label) override {
    return below_.QueryVolume(driveNumber, serial, label);
  }

 private:
  sorvane::Platform& below_;
  std::function<void()> beforeFirstHold_;
  int holds_ = 0;
};
