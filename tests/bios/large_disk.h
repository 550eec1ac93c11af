// A disk of 1,200 cylinders (16 heads, 63 sectors) made by fdisk, mkfs.fat and mtools, with partitions below
// and beyond cylinder 1023, the last cylinder a BIOS reaches, and an extended partition across it. Every
// logical partition starts one track after its extended boot record.
//   primary FAT16 "FIRST"     cylinders    0-49    (files)
//   free                      cylinders   50-59
//   extended                  cylinders   60-1099
//     logical FAT16 "LOGIC"     cylinders   60-109  (files)
//     free                      cylinders  110-959
//     logical FAT16 "MIDDLE"    cylinders  960-1009 (files)
//     free                      cylinders 1010-1059 (across cylinder 1023)
//     logical FAT12 "BEYOND"    cylinders 1060-1079 (its record beyond cylinder 1023)
//     free                      cylinders 1080-1099
//   primary FAT12 "PAST"      cylinders 1100-1119
//   free                      cylinders 1120-1199
// Test-only.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "tests/support/disk_image.h"

struct LargeDisk {
  static constexpr uint32_t kCyl = 16 * 63;
  static constexpr uint32_t kCylinders = 1200;
  static constexpr uint32_t kFirstStart = 63, kFirstSize = 50 * kCyl - 63;
  static constexpr uint32_t kExtStart = 60 * kCyl, kExtSize = 1040 * kCyl;
  static constexpr uint32_t kLogicStart = 60 * kCyl + 63, kLogicSize = 50 * kCyl - 63;
  static constexpr uint32_t kMiddleStart = 960 * kCyl + 63, kMiddleSize = 50 * kCyl - 63;
  static constexpr uint32_t kBeyondEpbr = 1060 * kCyl;
  static constexpr uint32_t kBeyondStart = kBeyondEpbr + 63, kBeyondSize = 20 * kCyl - 63;
  static constexpr uint32_t kPastStart = 1100 * kCyl, kPastSize = 20 * kCyl;
  // The first sector a BIOS cannot reach.
  static constexpr uint32_t kCylinder1024 = 1024 * kCyl;
};

void BuildLargeDisk(const std::string& path);
// The volumes with files on them.
constexpr uint32_t kLargeDiskFileVolumes[] = {LargeDisk::kFirstStart, LargeDisk::kLogicStart, LargeDisk::kMiddleStart};

// Tests on the disk: built once for the suite, copied for each test that changes it.
class LargeDiskTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite() { dir.reset(); }
  // A copy of the disk of its own, sparse.
  static std::string Copy(const std::string& name);

  static std::unique_ptr<TempDir> dir;
  static std::string image;
};
