// DOS's drive table: which volumes get letters, their serial numbers and labels as DOS reports them, and
// the layer's reading of those answers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dos/drive_table.h"
#include "dos/image_drive_table.h"
#include "engine/api/result_codes.h"
#include "engine/host/file_disk.h"
#include "tests/bios/bios_session.h"
#include "tests/support/disk_image.h"

namespace sorvane::bios {
namespace {

using testing::FixedDriveTable;

// The rows expect the following. A label found as ABCDEFGH.IJK loses the dot at position 8. A dot
// anywhere else stays. With no label found, the other name is used. A refused row gives serial 0
// and an empty label.
TEST(QueryDosVolume, SerialAndLabelTheDosWay) {
  struct Row {
    const char* what;
    FixedDriveTable::Drive drive;
    bool exists;
    uint32_t serial;
    std::string label;
  };
  const Row rows[] = {
      {"11-character label in its 8.3 form", {0, 0x1234, "ABCDEFGHIJK", "ABCDEFGH.IJK"}, true, 0x1234, "ABCDEFGHIJK"},
      {"label with a blank before the dot", {0, 0x1234, "", "ABCDEFG .HI"}, true, 0x1234, "ABCDEFG HI"},
      {"short label", {0, 0x1234, "OTHER", "MY DISK"}, true, 0x1234, "MY DISK"},
      {"dot elsewhere is kept", {0, 0x1234, "", "AB.C"}, true, 0x1234, "AB.C"},
      {"no label found: the media ID's", {0, 0x1234, "NO NAME", nullptr}, true, 0x1234, "NO NAME"},
      {"media ID refused", {5, 0x1234, "X", "X"}, true, 0, ""},
      {"no such drive", {kDosInvalidDrive, 0, "", nullptr}, false, 0, ""},
  };
  for (const Row& row : rows) {
    // Each row gets a fresh table, so no drive is left over from an earlier row.
    FixedDriveTable table;
    table.drives[3] = row.drive;
    // serial and label start with values no row expects, so the test shows whether the query
    // overwrote them.
    uint32_t serial = 77;
    std::string label = "old";
    EXPECT_EQ(QueryDosVolume(table, 3, &serial, &label), row.exists) << row.what;
    // For a drive that does not exist, the outputs are not checked.
    if (!row.exists) continue;
    EXPECT_EQ(serial, row.serial) << row.what;
    EXPECT_EQ(label, row.label) << row.what;
  }
}

// One cylinder at 16/63 is 1008 sectors.
constexpr int kHeads = 16, kSectors = 63;
constexpr uint64_t kCyl = kHeads * kSectors;

// Two disks made by fdisk and mkfs.fat. Only FAT types 0x01, 0x04, 0x06 that lie below cylinder 1024 get
// letters: the first primary one of each disk, then the logical ones of each disk.
TEST(ImageDriveTable, LettersLabelsAndSerialsOfRealVolumes) {
  TempDir dir;
  const std::string first = dir.File("first.img"), second = dir.File("second.img");
  MakeSparseImage(first, 100 * kCyl * 512);
  // Here the type bytes decide which volumes get letters. HPFSTYPE and LOG SEVEN are FAT but carry
  // type 0x07, so they get none, and BEYOND starts past cylinder 1023.
  FdiskClassic(first, kHeads, kSectors,
               {{'p', 0, 19, 0x06}, {'p', 20, 29, 0x07}, {'e', 30, 99}, {'l', 30, 44, 0x01}, {'l', 45, 59, 0x07},
                {'l', 60, 79, 0x04}});
  // Each volume starts one track (63 sectors) into its first cylinder.
  MkfsFat(first, 63, 20 * kCyl - 63, 16, "ABCDEFGHIJK", "-i C0000001");
  MkfsFat(first, 20 * kCyl, 10 * kCyl, 12, "HPFSTYPE", "-i C0000002");
  MkfsFat(first, 30 * kCyl + 63, 15 * kCyl - 63, 12, "LOG ONE", "-i C0000005");
  MkfsFat(first, 45 * kCyl + 63, 15 * kCyl - 63, 12, "LOG SEVEN", "-i C0000006");
  // This mkfs.fat run gets no -n option, so the volume has no label, and its block count is in
  // KiB, which is half the sector count. It becomes F:, reported as NO NAME.
  RunShell("mkfs.fat -F 16 --offset " + std::to_string(60 * kCyl + 63) + " -i C0000007 " + Quote(first) + " " +
           std::to_string((20 * kCyl - 63) / 2) + " >/dev/null");

  MakeSparseImage(second, 1100 * kCyl * 512);
  FdiskClassic(second, kHeads, kSectors, {{'p', 0, 9, 0x04}, {'e', 10, 1099}, {'l', 1030, 1099, 0x06}});
  MkfsFat(second, 63, 10 * kCyl - 63, 12, "SECOND", "-i D0000001");
  MkfsFat(second, 1030 * kCyl + 63, 70 * kCyl - 63, 16, "BEYOND", "-i D0000005");

  std::unique_ptr<host::FileDisk> a, b;
  ASSERT_EQ(host::FileDisk::Open(first, &a), kOk);
  ASSERT_EQ(host::FileDisk::Open(second, &b), kOk);
  // Each disk is paired with a geometry of cylinders, heads and sectors. The second is given 1024
  // cylinders although its image holds 1100.
  ImageDriveTable table({{a.get(), {100, kHeads, kSectors}}, {b.get(), {1024, kHeads, kSectors}}});

  struct Expected {
    uint32_t serial;
    std::string label;
  };
  // The order is C: from the first disk's primary, D: from the second disk's primary, then E: and
  // F: from the first disk's logical partitions.
  const std::vector<Expected> expected = {
      {0xC0000001, "ABCDEFGHIJK"}, {0xD0000001, "SECOND"}, {0xC0000005, "LOG ONE"}, {0xC0000007, "NO NAME"}};
  for (size_t i = 0; i < expected.size(); ++i) {
    uint32_t serial = 0;
    std::string label;
    ASSERT_TRUE(QueryDosVolume(table, 3 + static_cast<int>(i), &serial, &label)) << i;
    EXPECT_EQ(serial, expected[i].serial) << i;
    EXPECT_EQ(label, expected[i].label) << i;
  }
  uint32_t serial = 0;
  std::string label;
  // Drive 7, the next after F:, has no volume.
  EXPECT_FALSE(QueryDosVolume(table, 3 + static_cast<int>(expected.size()), &serial, &label));
  std::string found;
  // FindVolumeLabel returns the stored 8.3 form with its dot, unlike QueryDosVolume.
  ASSERT_TRUE(table.FindVolumeLabel('C', &found));
  EXPECT_EQ(found, "ABCDEFGH.IJK");
  EXPECT_FALSE(table.FindVolumeLabel('F', &found)) << "no label entry in its root directory";
}

}  // namespace
}  // namespace sorvane::bios
