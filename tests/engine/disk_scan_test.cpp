// The disk list against what sfdisk reads from the same image: every primary, extended, logical and free
// area with its start, size, kind and letter.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/table/allowed_ops.h"

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "tests/support/classic_disk.h"
#include "tests/support/disk_image.h"
#include "tests/support/engine_session.h"
#include "tests/support/raw_table.h"
#include "tests/support/scripted_ui.h"

namespace {

using D = ClassicDisk;

// One listed row: start and size in sectors, the engine's kind, the partition type byte, the drive
// letter ('#' for none), and whether the row lies inside the extended partition.
struct Expected {
  uint32_t start, size;
  uint8_t kind, type;
  char letter;
  bool logical;
};

TEST(DiskScan, ListsTheClassicDiskAsSfdiskReadsIt) {
  TempDir dir;
  std::string image = dir.File("disk.img");
  BuildClassicDisk(image);

  EngineSession engine({image});
  ASSERT_EQ(engine.openCode(), kOk);
  DiskInfo* disk = engine.disk(0);
  ASSERT_NE(disk, nullptr);
  // Only one image is opened, so the disk list ends after it.
  EXPECT_EQ(disk->Next, nullptr);
  EXPECT_EQ(disk->Heads, D::kHeads);
  EXPECT_EQ(disk->SectsPerTrack, D::kSectors);
  EXPECT_EQ(disk->Cylinders, D::kCylinders);
  // Cyl1024Sect is the first sector of cylinder 1024: 1024 whole cylinders of kCyl sectors.
  EXPECT_EQ(disk->Cyl1024Sect, D::kCyl * 1024);

  // Every entry sfdisk sees is a record with the same place and type.
  std::vector<pi*> records = engine.all(0);
  // The match goes one way only. Every sfdisk entry must be a record, but records that sfdisk
  // lacks, such as free areas, are allowed. EPBR records are left out of the match.
  for (const DumpEntry& e : SfdiskDump(image)) {
    bool found = false;
    for (pi* p : records) {
      if (p->StartSect == e.start && p->NumSects == e.size && p->SysType == e.type && p->FsKind != kKindEpbr) {
        found = true;
        EXPECT_EQ((p->Flags & kPiActive) != 0, e.bootable) << "partition " << e.number;
        // Entries numbered above 4 are logical partitions.
        EXPECT_EQ((p->Flags & kPiLogical) != 0, e.number > 4) << "partition " << e.number;
      }
    }
    EXPECT_TRUE(found) << "partition " << e.number << " at " << e.start << " is not listed";
  }

  // The rows in list order: two primaries, the extended partition, its two logicals and its
  // 10-cylinder free tail, then 20 free cylinders after it. Only the first primary and the
  // logicals get letters.
  const std::vector<Expected> listed = {
      {D::kP1Start, D::kP1Size, kKindFat, 0x06, 'C', false},
      {D::kP2Start, D::kP2Size, kKindFat, 0x01, '#', false},
      {D::kExtStart, D::kExtSize, kKindExtended, 0x05, '#', false},
      {D::kL5Start, D::kL5Size, kKindFat, 0x04, 'D', true},
      {D::kL6Start, D::kL6Size, kKindFat, 0x01, 'E', true},
      {100 * D::kCyl, 10 * D::kCyl, kKindFree, 0, '#', true},
      {110 * D::kCyl, 20 * D::kCyl, kKindFree, 0, '#', false},
  };
  for (size_t i = 0; i < listed.size(); ++i) {
    pi* p = engine.listed(0, static_cast<int>(i + 1));
    ASSERT_NE(p, nullptr) << "row " << i + 1;
    const Expected& x = listed[i];
    EXPECT_EQ(p->StartSect, x.start) << "row " << i + 1;
    EXPECT_EQ(p->NumSects, x.size) << "row " << i + 1;
    EXPECT_EQ(p->FsKind, x.kind) << "row " << i + 1;
    EXPECT_EQ(p->SysType, x.type) << "row " << i + 1;
    EXPECT_EQ(p->DriveLetter, x.letter) << "row " << i + 1;
    EXPECT_EQ((p->Flags & kPiLogical) != 0, x.logical) << "row " << i + 1;
  }
  // Exactly seven rows; row 8 does not exist.
  EXPECT_EQ(engine.listed(0, 8), nullptr);

  // Labels and serials come from the boot sectors; formatted FAT volumes allow all five commands.
  pi* first = engine.listed(0, 1);
  EXPECT_STREQ(first->Label, "BIGFAT");
  EXPECT_EQ(first->SerialNum, 0x1234ABCDu);
  EXPECT_EQ(first->OpsAllowed, kFormattedFatOps);
  // kCyl - 63 is the share of its first cylinder for a partition that starts one 63-sector track
  // into it.
  EXPECT_EQ(first->FirstCylSects, D::kCyl - 63);
  pi* ext = engine.listed(0, 3);
  // The extended partition allows only resize and move. Its free sectors are the 10-cylinder tail
  // and its used sectors the other 60 cylinders.
  EXPECT_EQ(ext->OpsAllowed, kOpResize | kOpMove);
  EXPECT_EQ(ext->FreeSects, 10 * D::kCyl);
  EXPECT_EQ(ext->UsedSects, 60 * D::kCyl);
  EXPECT_EQ(disk->ExtendedPi, ext);

  // The extended boot records are records of their own, spanning from the EPBR to its logical's end.
  int epbrs = 0;
  for (pi* p : records) {
    if (p->FsKind != kKindEpbr) continue;
    ++epbrs;
    // Each EPBR record begins on a cylinder boundary.
    EXPECT_EQ(p->StartSect % D::kCyl, 0u);
  }
  EXPECT_EQ(epbrs, 2);
}

TEST(DiskScan, DiskWithoutSignatureIsOneFreeArea) {
  TempDir dir;
  std::string image = dir.File("blank.img");
  MakeSparseImage(image, 8ull * 1024 * 1024);
  EngineSession engine({image + ":16/63"});
  ASSERT_EQ(engine.openCode(), kOk);
  std::vector<pi*> records = engine.all(0);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]->FsKind, kKindFree);
  EXPECT_EQ(records[0]->StartSect, 0u);
  // 8 MiB is 16384 sectors. At 1008 sectors per cylinder that is 16 whole cylinders, 16128
  // sectors, and the rest is not listed.
  EXPECT_EQ(records[0]->NumSects, 16u * 1008);  // whole cylinders only
}

TEST(DiskScan, ExtendedWithoutLogicalsIsFreeButItsFirstTrack) {
  TempDir dir;
  std::string image = dir.File("ext.img");
  MakeSparseImage(image, 16ull * 1024 * 1024);
  // One primary over cylinders 0-9 and an extended partition over 10-29 that holds no logical
  // partition.
  FdiskClassic(image, 16, 63, {{'p', 0, 9, 0x06}, {'e', 10, 29}});
  EngineSession engine({image});
  ASSERT_EQ(engine.openCode(), kOk);
  pi* ext = engine.listed(0, 2);
  ASSERT_NE(ext, nullptr);
  EXPECT_EQ(ext->FsKind, kKindExtended);
  pi* inside = engine.listed(0, 3);
  ASSERT_NE(inside, nullptr);
  EXPECT_EQ(inside->FsKind, kKindFree);
  EXPECT_TRUE(inside->Flags & kPiLogical);
  // The free area begins one track into the extended partition, at 10 * 1008 + 63, and runs to its
  // end. The extended partition counts all of it as free.
  EXPECT_EQ(inside->StartSect, 10u * 1008 + 63);
  EXPECT_EQ(inside->NumSects, 20u * 1008 - 63);
  EXPECT_EQ(ext->FreeSects, 20u * 1008 - 63);
}

// Boot sectors that change what a partition allows.
TEST(DiskScan, BootSectorDecidesKindAndCommands) {
  // factor is the expected FsSectFactor: 2 for 1024-byte sectors, 0 for 600 or 0 bytes per sector.
  // ops is the expected command mask, and flags the expected kPiUnformatted bit.
  struct Case {
    const char* name;
    uint8_t type;
    std::function<void(std::vector<uint8_t>&)> patch;
    uint8_t kind;
    uint16_t factor;
    uint8_t ops;
    uint8_t flags;
  };
  const uint8_t all = kFormattedFatOps;
  std::vector<Case> cases = {
      {"fat", 0x06, [](std::vector<uint8_t>&) {}, kKindFat, 1, all, 0},
      {"1024 bytes per sector on a 512-byte volume", 0x06, [](std::vector<uint8_t>& b) { b[11] = 0x00; b[12] = 0x04; },
       kKindFat, 2, kOpCheck, 0},
      {"600 bytes per sector", 0x06, [](std::vector<uint8_t>& b) { b[11] = 0x58; b[12] = 0x02; }, kKindFat, 0, 0, 0},
      {"0 bytes per sector", 0x06, [](std::vector<uint8_t>& b) { b[11] = 0; b[12] = 0; }, kKindFat, 0, 0, 0},
      {"no signature", 0x06, [](std::vector<uint8_t>& b) { b[510] = b[511] = 0; }, kKindFat, 1, all, 0},
      {"no signature, larger than its partition", 0x06,
       [](std::vector<uint8_t>& b) {
         b[510] = b[511] = 0;
         b[20] = 0x40;  // 16,416 sectors in a partition of 10,017
       },
       kKindFat, 1, kOpCheck, 0},
      {"no signature and no parameter block", 0x06,
       [](std::vector<uint8_t>& b) { std::fill(b.begin() + 11, b.end(), uint8_t{0}); }, kKindFat, 1,
       kOpResize | kOpMove, kPiUnformatted},
      {"no signature, 0 bytes per sector", 0x06,
       [](std::vector<uint8_t>& b) { b[11] = b[12] = b[510] = b[511] = 0; }, kKindFat, 1, kOpResize | kOpMove,
       kPiUnformatted},
      {"ntfs in type 07", 0x07,
       [](std::vector<uint8_t>& b) {
         std::string oem = "NTFS    ";
         std::copy(oem.begin(), oem.end(), b.begin() + 3);
         // Zeroes the 16-bit total sector count at 19 and the 32-bit one at 32.
         b[19] = b[20] = 0;
         b[32] = b[33] = b[34] = b[35] = 0;
       },
       kKindNtfs, 1, 0, 0},
      {"type 0", 0x00, [](std::vector<uint8_t>&) {}, kKindUnknown, 1, 0, 0},
      {"hidden fat12", 0x11, [](std::vector<uint8_t>&) {}, kKindFat, 1, all, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string image = dir.File("d.img");
    MakeSparseImage(image, 16ull * 1024 * 1024);
    // A type-0 case is made as 0x06 and formatted, then the type byte of the first MBR entry (446
    // + 4) is cleared.
    FdiskClassic(image, 16, 63, {{'p', 0, 9, c.type == 0 ? uint8_t{0x06} : c.type}});
    // FAT12 over the whole first partition: from sector 63, 10 * 1008 - 63 sectors.
    MkfsFat(image, 63, 10 * 1008 - 63, 12, "V");
    if (c.type == 0) {
      std::vector<uint8_t> mbr = ReadBytes(image, 0, 512);
      mbr[446 + 4] = 0;
      WriteBytes(image, 0, mbr);
    }
    // Each case patches the volume's boot sector at sector 63 before the engine opens the image.
    std::vector<uint8_t> boot = ReadBytes(image, 63 * 512, 512);
    c.patch(boot);
    WriteBytes(image, 63 * 512, boot);
    EngineSession engine({image});
    ASSERT_EQ(engine.openCode(), kOk);
    pi* p = engine.listed(0, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->FsKind, c.kind);
    EXPECT_EQ(p->FsSectFactor, c.factor);
    EXPECT_EQ(p->OpsAllowed, c.ops);
    EXPECT_EQ(p->Flags & kPiUnformatted, c.flags);
  }
}

// A volume made with 1024-byte sectors is read (check, information) but never changed.
TEST(DiskScan, LargerFileSystemSectorsAreReadOnly) {
  TempDir dir;
  std::string image = dir.File("d.img");
  MakeSparseImage(image, 16ull * 1024 * 1024);
  // The partition covers cylinders 1-9 and starts at sector 1008; --offset 504 counts 1024-byte
  // sectors, so 504 * 1024 = 1008 * 512 bytes.
  FdiskClassic(image, 16, 63, {{'p', 1, 9, 0x01}});
  // mkfs.fat counts its offset in the volume's own sectors.
  RunShell("mkfs.fat -F 12 -S 1024 --offset 504 -n BIGSECT " + Quote(image) + " 4032 >/dev/null");
  EngineSession engine({image});
  ASSERT_EQ(engine.openCode(), kOk);
  pi* p = engine.listed(0, 2);
  ASSERT_NE(p, nullptr);
  // The partition is row 2, because the free cylinder 0 comes before it.
  ASSERT_EQ(p->StartSect, 1008u);
  EXPECT_EQ(p->SectSize, 1024);
  EXPECT_EQ(p->FsSectFactor, 2);
  EXPECT_EQ(p->OpsAllowed, kOpCheck | kOpInfo);
  EXPECT_FALSE(p->Flags & kPiCheckFailed);
}

TEST(DiskScan, LabelIsCutAtElevenCharactersAndTrailingBlanks) {
  TempDir dir;
  std::string image = dir.File("d.img");
  MakeSparseImage(image, 16ull * 1024 * 1024);
  FdiskClassic(image, 16, 63, {{'p', 0, 9, 0x01}});
  MkfsFat(image, 63, 10 * 1008 - 63, 12, "V");
  std::vector<uint8_t> boot = ReadBytes(image, 63 * 512, 512);
  // Eleven bytes at offset 43, the label field; the trailing blanks are cut from the label.
  std::string label = "A$B%s C    ";  // format characters must survive as text
  std::copy(label.begin(), label.end(), boot.begin() + 43);
  WriteBytes(image, 63 * 512, boot);
  EngineSession engine({image});
  ASSERT_EQ(engine.openCode(), kOk);
  EXPECT_STREQ(engine.listed(0, 1)->Label, "A$B%s C");
}

// Letters follow the DOS order: the first primary of every disk, then the logical partitions.
TEST(DiskScan, DriveLettersAcrossDisksInDosOrder) {
  TempDir dir;
  std::string a = dir.File("a.img"), b = dir.File("b.img");
  BuildClassicDisk(a, false);
  MakeSparseImage(b, 32ull * 1024 * 1024);
  // Disk b: a type-01 primary over cylinders 0-9, an extended partition over 10-60, and a type-06
  // logical over 10-30.
  FdiskClassic(b, 16, 63, {{'p', 0, 9, 0x01}, {'e', 10, 60}, {'l', 10, 30, 0x06}});
  EngineSession engine({a, b});
  ASSERT_EQ(engine.openCode(), kOk);
  ASSERT_NE(engine.disk(1), nullptr);
  // C goes to disk a's first primary and D to disk b's, then E and F to disk a's two logicals and
  // G to disk b's logical.
  EXPECT_EQ(engine.listed(0, 1)->DriveLetter, 'C');
  EXPECT_EQ(engine.listed(0, 2)->DriveLetter, '#');  // a second primary gets none
  EXPECT_EQ(engine.listed(1, 1)->DriveLetter, 'D');
  EXPECT_EQ(engine.listed(0, 4)->DriveLetter, 'E');
  EXPECT_EQ(engine.listed(0, 5)->DriveLetter, 'F');
  EXPECT_EQ(engine.listed(1, 3)->DriveLetter, 'G');

  engine.close();

  // The first primary partition of a disk in table slot order gets the letter, not the lowest one.
  std::string c = dir.File("c.img");
  MakeSparseImage(c, 32ull * 1024 * 1024);
  // Slot 1 gets cylinders 31-40 with type 06, and slot 2 the lower cylinders 1-20 with type 01, so
  // slot 2 lies first on the disk and slot 1 is row 3.
  RunShell("printf '%s\\n' n p 1 31 40 t 6 n p 2 1 20 t 2 1 w | fdisk -c=dos -u=cylinders -H 16 -S 63 " + Quote(c) +
           " >/dev/null 2>&1");
  EngineSession slots({c});
  ASSERT_EQ(slots.openCode(), kOk);
  EXPECT_EQ(slots.listed(0, 1)->DriveLetter, '#') << "slot 2, at the disk's start";
  EXPECT_EQ(slots.listed(0, 3)->DriveLetter, 'C') << "slot 1";
}

// With 2 heads and 8 sectors per track, cylinder 1024 lies at 8 MiB inside a 12 MiB image.
TEST(DiskScan, SmallGeometryMarksPartitionsPastCylinder1023) {
  TempDir dir;
  std::string image = dir.File("small.img");
  MakeSparseImage(image, 12ull * 1024 * 1024);
  // 16 sectors per cylinder put cylinder 1024 at sector 16384. The second partition starts at
  // sector 16000, below that sector, and ends at 24000, past it. The first partition ends at
  // 16000.
  FdiskClassic(image, 2, 8, {{'p', 0, 999, 0x06}, {'p', 1000, 1499, 0x06}});
  MkfsFat(image, 8, 1000 * 16 - 8, 16, "LOW", "-s 1");
  MkfsFat(image, 16000, 500 * 16, 12, "HIGH");
  EngineSession engine({image});
  ASSERT_EQ(engine.openCode(), kOk);
  DiskInfo* disk = engine.disk(0);
  EXPECT_EQ(disk->Heads, 2);
  EXPECT_EQ(disk->SectsPerTrack, 8);
  EXPECT_EQ(disk->Cyl1024Sect, 16u * 1024);
  EXPECT_FALSE(engine.listed(0, 1)->Flags2 & kPi2PastCyl1023);
  EXPECT_TRUE(engine.listed(0, 2)->Flags2 & kPi2PastCyl1023);
}

TEST(DiskScan, OpenTwiceAndCloseTwice) {
  TempDir dir;
  std::string image = dir.File("d.img");
  BuildClassicTable(image);
  EngineSession engine({image});
  ASSERT_EQ(engine.openCode(), kOk);
  char arg0[] = "x";
  char* argv[] = {arg0, nullptr};
  int pending = 5;
  // A second enOpen while the session is still open fails with kIllegalOperation, and it sets
  // pending to 0.
  EXPECT_EQ(enOpen(2, nullptr, 1, argv, &pending, 0), kIllegalOperation);
  EXPECT_EQ(pending, 0);
  EXPECT_EQ(engine.close(), kOk);
  DiagnosticCapture log;
  // A second close gives kNotOpen and writes a diagnostic line, and after it the disk list is not
  // available.
  EXPECT_EQ(enClose(), kNotOpen);
  EXPECT_NE(log.text().find("kvLibClose() called more than once\n"), std::string::npos);
  DiskInfo* d = nullptr;
  EXPECT_EQ(enGetDiskList(&d), kNotOpen);
}

}  // namespace
