// Sector transfers of the HPFS code through a partition handle. Runs are split so that no single request
// passes kHpfsTransferSects, whatever the caller asks for.
#pragma once

#include <cstdint>

constexpr uint32_t kHpfsTransferSects = 1024;

[[nodiscard]] int HpfsRead(int handle, uint32_t first, uint32_t count, uint8_t* buffer);
[[nodiscard]] int HpfsWrite(int handle, uint32_t first, uint32_t count, const uint8_t* buffer);

// The same on the disk itself, past any hold of the handle.
[[nodiscard]] int HpfsReadDisk(int handle, uint32_t first, uint32_t count, uint8_t* buffer);
[[nodiscard]] int HpfsWriteDisk(int handle, uint32_t first, uint32_t count, const uint8_t* buffer);

// What a change installs on its handle to see every HPFS transfer of it first (hpfs_move_window.h): while
// it is installed, HpfsRead and HpfsWrite of that handle go through it.
class HpfsIoHold {
 public:
  [[nodiscard]] virtual int Read(uint32_t first, uint32_t count, uint8_t* buffer) = 0;
  [[nodiscard]] virtual int Write(uint32_t first, uint32_t count, const uint8_t* buffer) = 0;
  // Puts what it holds of the sectors over buffer, which holds them as the disk has them.
  virtual void Overlay(uint32_t first, uint32_t count, uint8_t* buffer) const = 0;

 protected:
  ~HpfsIoHold() = default;
};

// One hold at a time; nullptr takes it away.
void InstallHpfsIoHold(int handle, HpfsIoHold* hold);
// A read served from elsewhere than HpfsRead (a cache of the disk's sectors) is shown what the handle's
// hold holds.
void OverlayHpfsIoHold(int handle, uint32_t first, uint32_t count, uint8_t* buffer);
