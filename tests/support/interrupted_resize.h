// A small disk whose FAT resize of the active primary was cut off: the FAT16 volume "SYSTEM" (cylinders 0 to
// 19, active) and the FAT12 volume "SMALL" (cylinders 40 to 49), both primary, on a classic table made by
// fdisk, files put on both by mtools. SYSTEM is grown by the engine into the free cylinders 20 to 39 while its
// writes are recorded, and the image is left as a crash two writes after the one that marked the partition
// would leave it. DOS letters the first FAT primary of a disk: SYSTEM (C:) before the resize, SMALL while
// SYSTEM is marked. Test-only.
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/disk_image.h"
#include "tests/support/verifier.h"

struct InterruptedResize {
  static constexpr int kHeads = 16;
  static constexpr int kSectors = 63;
  static constexpr uint32_t kCyl = kHeads * kSectors;
  static constexpr uint32_t kDiskSects = 60 * kCyl;
  static constexpr uint32_t kSystemStart = 63, kSystemSize = 20 * kCyl - 63, kGrownSize = 40 * kCyl - 63;
  static constexpr uint32_t kSmallStart = 40 * kCyl, kSmallSize = 10 * kCyl;

  std::string original;  // the disk before the resize
  std::string image;     // the cut disk (made by CutTheResize)
  std::string grown;     // the disk the resize left where nothing cut it (made by CutTheResize)
  Manifest system, small;  // what the volumes held before the resize
};

// Builds the disk as dir's "before-resize.img" with real tools only; the cut disk is to be dir's
// "interrupted.img", the grown one "grown.img".
InterruptedResize DiskToResize(const TempDir& dir);
// Makes the cut disk with the engine the test executable links; a failure to make it is a test failure (the
// caller looks at HasFailure).
void CutTheResize(const InterruptedResize& resize);
// Both at once.
InterruptedResize MakeInterruptedResize(const TempDir& dir);
// image, a copy of the cut disk, finished: SYSTEM grown and still active with the type its size takes, both
// volumes clean with every file (fsck.fat, mtools), the table as sfdisk -V wants it, and the disk byte for
// byte as the uninterrupted resize left it.
void ExpectFinished(const InterruptedResize& resize, const std::string& image);
