/*
 * Tests the listing of whole disks from a directory laid out like /sys/block. IsWholeDiskName
 * filters kernel names and DiskNameLess orders them. ListSystemDisks is expected to keep only
 * whole disks, prefix /dev/ and return at most four, in that order.
 */
#include "engine/host/system_disks.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/host/host_test_support.h"
#include "tests/support/disk_image.h"

namespace sorvane::host {
namespace {

// A stand-in for /sys/block with one directory per kernel name.
std::string FakeSysBlock(const TempDir& dir, const std::vector<std::string>& names) {
  const std::string root = dir.File("block");
  mkdir(root.c_str(), 0755);
  for (const std::string& name : names) mkdir((root + "/" + name).c_str(), 0755);
  return root;
}

TEST(SystemDisksTest, OnlyWholeDisksInNameOrderAtMostFour) {
  TempDir dir;
  const std::string root = FakeSysBlock(
      dir, {"loop0", "zram0", "dm-0", "sr0", "md127", "nbd0", "ram0", "mmcblk0boot0", "mmcblk0rpmb", "nvme0c0n1",
            "sdaa", "vdb", "sdb", "sda", "nvme10n1", "nvme2n1", "mmcblk1", "xvda", "hdc"});
  // Nine names here are whole disks, and hdc, mmcblk1, nvme2n1 and nvme10n1 sort first; numbers
  // compare by value, so nvme2n1 precedes nvme10n1, and the rest fall past the fourth place.
  EXPECT_EQ(ListSystemDisks(root), (std::vector<std::string>{"/dev/hdc", "/dev/mmcblk1", "/dev/nvme2n1",
                                                             "/dev/nvme10n1"}));

  const std::string fewRoot = dir.File("few");
  mkdir(fewRoot.c_str(), 0755);
  for (const char* name : {"sdaa", "loop3", "sdz", "sdb", "vda"}) mkdir((fewRoot + "/" + name).c_str(), 0755);
  // Only four of these five are whole disks, and a shorter letter part sorts first, so sdz
  // precedes sdaa.
  EXPECT_EQ(ListSystemDisks(fewRoot), (std::vector<std::string>{"/dev/sdb", "/dev/sdz", "/dev/sdaa", "/dev/vda"}));

  // A root that does not exist gives an empty list.
  EXPECT_TRUE(ListSystemDisks(dir.File("absent")).empty());
}

TEST(SystemDisksTest, WholeDiskNames) {
  for (const char* name : {"sda", "sdzz", "vda", "hdb", "xvdf", "nvme0n1", "nvme12n3", "mmcblk0", "mmcblk10"}) {
    EXPECT_TRUE(IsWholeDiskName(name)) << name;
  }
  // Partitions, controller paths such as nvme0c0n1, boot and rpmb areas, capitals and the empty
  // name are all rejected.
  for (const char* name : {"sda1", "sd", "nvme0n1p1", "nvme0", "nvme0c0n1", "nvmen1", "mmcblk0p1", "mmcblk0boot1",
                           "mmcblk", "loop0", "sr0", "dm-1", "vd1", "xvda1", "Sda", ""}) {
    EXPECT_FALSE(IsWholeDiskName(name)) << name;
  }
}

// The order of names is a strict weak order for any name, the empty one included.
TEST(SystemDisksTest, NameOrder) {
  const std::vector<std::pair<const char*, const char*>> before = {
      {"sdb", "sdaa"}, {"sdz", "sdaa"}, {"nvme2n1", "nvme10n1"}, {"mmcblk1", "mmcblk10"}, {"", "sda"}, {"", "a"},
      {"hdc", "sda"}};
  for (const auto& [a, b] : before) {
    EXPECT_TRUE(DiskNameLess(a, b)) << a << " < " << b;
    // Each pair is checked both ways for asymmetry, and the loop below checks that no name is less
    // than itself.
    EXPECT_FALSE(DiskNameLess(b, a)) << b << " < " << a;
  }
  for (const char* name : {"", "s", "sda", "nvme0n1"}) EXPECT_FALSE(DiskNameLess(name, name)) << name;
}

}  // namespace
}  // namespace sorvane::host
