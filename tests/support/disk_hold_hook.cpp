/*
 * Takes the active platform as the layer below and installs itself over it; only LockDisk adds
 * behaviour, running the callback on the first hold.
 */
#include "tests/support/disk_hold_hook.h"

DiskHoldHook::DiskHoldHook(std::function<void()> beforeFirstHold)
    : below_(sorvane::ActivePlatform()), beforeFirstHold_(std::move(beforeFirstHold)) {
  sorvane::SetPlatformOverride(this);
}

DiskHoldHook::~DiskHoldHook() {
  // When the default platform lay below, the override is cleared rather than set to it.
  sorvane::SetPlatformOverride(&below_ == &sorvane::DefaultPlatform() ? nullptr : &below_);
}

int DiskHoldHook::LockDisk(int disk, int* token) {
  if (holds_++ == 0 && beforeFirstHold_) beforeFirstHold_();
  return below_.LockDisk(disk, token);
}
