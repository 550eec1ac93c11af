// A disk for the tests of the graphical programs with the real engine: it tells the test of every transfer
// once it has ended, from inside the engine's work, so that the test may act there (slow the disk down,
// send input, raise a signal) as a user or a slow disk would at that moment. Header-only: the tests of the
// front end on the headless display, on X and on the BIOS-rules layer wrap their engines' disks with it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "engine/base/platform.h"

namespace sorvane::testing {

// The partition type a change gives a partition while it rewrites it in place.
inline constexpr uint8_t kInProgressType = 0x3C;

class WatchedDisk : public SectorDevice {
 public:
  // write: the transfer was a write; bytes: what it read or wrote.
  using Watcher = std::function<void(bool write, uint32_t first, uint32_t count, const uint8_t* bytes)>;

  WatchedDisk(std::unique_ptr<SectorDevice> inner, Watcher watcher)
      : inner_(std::move(inner)), watcher_(std::move(watcher)) {}
  uint32_t SectorCount() const override { return inner_->SectorCount(); }
  int Read(uint32_t first, uint32_t count, uint8_t* buffer) override {
    const int rc = inner_->Read(first, count, buffer);
    watcher_(false, first, count, buffer);
    return rc;
  }
  int Write(uint32_t first, uint32_t count, const uint8_t* buffer) override {
    const int rc = inner_->Write(first, count, buffer);
    watcher_(true, first, count, buffer);
    return rc;
  }

 private:
  std::unique_ptr<SectorDevice> inner_;
  Watcher watcher_;
};

// Whether a write of the master boot record gives one of its primary partitions the in-progress type: a
// FAT resize marks its partition so once its journal lies on the disk and unmarks it when it has replayed
// the journal, with no progress report between (the phase "Adjusting structures").
inline bool MarksInProgress(uint32_t first, const uint8_t* bytes) {
  if (first != 0) return false;
  for (int entry = 0; entry < 4; ++entry) {
    if (bytes[446 + 16 * entry + 4] == kInProgressType) return true;
  }
  return false;
}

}  // namespace sorvane::testing
