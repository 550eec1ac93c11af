// A small disk whose move was cut off: one FAT12 volume (mkfs.fat, files put there by mtools) on a classic
// table made by fdisk, moved by the engine toward the end of the disk while its writes were recorded, and
// the image left as a crash right after the write that marked the partition would leave it. Test-only.
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/disk_image.h"
#include "tests/support/verifier.h"

struct InterruptedMove {
  static constexpr int kHeads = 16;
  static constexpr int kSectors = 63;
  static constexpr uint32_t kCyl = kHeads * kSectors;
  static constexpr uint32_t kDiskSects = 20 * kCyl;
  // The volume: cylinders 0 to 4 before the move, 10 to 14 after it (a track in, as at the start).
  static constexpr uint32_t kOldStart = 63, kSize = 5 * kCyl - 63;
  static constexpr uint32_t kNewStart = 10 * kCyl + 63;

  std::string image;  // the cut disk
  Manifest files;     // what the volume held before the move
};

// Builds the cut disk as dir's "interrupted.img" with the engine the test executable links; a failure to
// build it is a test failure (the caller looks at HasFailure).
InterruptedMove MakeInterruptedMove(const TempDir& dir);

// Breaks the checksum of every copy of the move's record in the marked entry's top sectors, so that the
// change can no longer be finished.
void DamageMoveRecord(const InterruptedMove& move);
