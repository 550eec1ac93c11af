// Partition-table edits on images made by fdisk, read back by sfdisk and by a fresh scan of the engine:
// addresses past cylinder 1023, sizes that carry the extended partition and the link entries along, refused
// shrinks, the in-progress type, moved and created extended boot records, and the records kept in step.
#include <gtest/gtest.h>

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "engine/base/le.h"
#include "engine/table/partition_list.h"
#include "engine/table/table_check.h"
#include "engine/table/table_edit.h"
#include "engine/table/table_navigation.h"
#include "tests/support/classic_disk.h"
#include "tests/support/disk_image.h"
#include "tests/support/engine_session.h"
#include "tests/support/faulty_disk.h"
#include "tests/support/raw_table.h"
#include "tests/support/record_snapshot.h"
#include "tests/support/recording_disk.h"
#include "tests/support/scripted_ui.h"

namespace {

using D = ClassicDisk;

// The 16 bytes of entry slot of the table sector at sector.
std::vector<uint8_t> EntryBytes(const std::string& image, uint64_t sector, int slot) {
  return ReadBytes(image, sector * 512 + 446 + 16 * slot, 16);
}

// The entry bytes an independent encoder gives for [first, last] counted from base.
std::vector<uint8_t> ExpectedEntry(uint8_t boot, uint8_t type, uint64_t first, uint64_t last, uint64_t base,
                                   RawGeometry g) {
  RawChs b = RawChsOf(first, g), e = RawChsOf(last, g);
  uint32_t rel = static_cast<uint32_t>(first - base), count = static_cast<uint32_t>(last - first + 1);
  return {boot,
          static_cast<uint8_t>(b.head),
          static_cast<uint8_t>((b.sector & 0x3F) | ((b.cylinder >> 2) & 0xC0)),
          static_cast<uint8_t>(b.cylinder),
          type,
          static_cast<uint8_t>(e.head),
          static_cast<uint8_t>((e.sector & 0x3F) | ((e.cylinder >> 2) & 0xC0)),
          static_cast<uint8_t>(e.cylinder),
          static_cast<uint8_t>(rel), static_cast<uint8_t>(rel >> 8), static_cast<uint8_t>(rel >> 16),
          static_cast<uint8_t>(rel >> 24),
          static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count >> 16),
          static_cast<uint8_t>(count >> 24)};
}

// The record (not an EPBR record) that starts at start.
pi* At(const EngineSession& engine, uint32_t start) {
  for (pi* p : engine.all(0)) {
    if (p->StartSect == start && p->FsKind != kKindEpbr && p->FsKind != kKindFree) return p;
  }
  return nullptr;
}

size_t CountKind(const EngineSession& engine, uint8_t kind) {
  size_t n = 0;
  for (pi* p : engine.all(0)) n += p->FsKind == kind;
  return n;
}

// sfdisk's view: number -> (start, size, type).
std::map<int, std::tuple<uint64_t, uint64_t, int>> Sfdisk(const std::string& image) {
  std::map<int, std::tuple<uint64_t, uint64_t, int>> out;
  for (const DumpEntry& e : SfdiskDump(image)) out[e.number] = {e.start, e.size, e.type};
  return out;
}

// Closes the engine and expects a fresh scan of the image to build exactly the records the edit left: the
// table's part of them after a bare edit, all of them after an entry point's operation.
enum Compare { kTablePart, kEveryField };
void ExpectRescanMatches(EngineSession& engine, const std::vector<std::string>& args, Compare compare = kTablePart) {
  EXPECT_EQ(DumpPartitionInfo(engine.disk(0)), kOk);
  const bool tableOnly = compare == kTablePart;
  std::vector<std::string> inMemory = tableOnly ? TableSnapshot(engine.disk(0)) : RecordSnapshot(engine.disk(0));
  ASSERT_EQ(engine.close(), kOk);
  int openCode = -1;
  std::vector<std::string> rescanned = RescanSnapshot(args, &openCode, tableOnly);
  ASSERT_EQ(openCode, kOk) << "the changed tables do not scan cleanly";
  EXPECT_EQ(inMemory, rescanned) << SnapshotDifferences(rescanned, inMemory);
}

class TableEdit : public ::testing::Test {
 protected:
  void SetUp() override {
    image_ = dir_.File("disk.img");
    BuildClassicTable(image_);
    ResetUi();
  }
  TempDir dir_;
  std::string image_;
};

TEST(TableEditPastCylinder1023, AddressesBecomePlaceholdersWithTrueStartAndSize) {
  TempDir dir;
  const std::string image = dir.File("small.img");
  const RawGeometry g{2, 8};
  MakeSparseImage(image, 1200ull * 16 * 512);
  FdiskClassic(image, 2, 8, {{'p', 0, 599, 0x06}});
  const std::vector<std::string> args = {image + ":2/8"};
  struct Case {
    uint32_t start;
    uint64_t end;
  };
  const Case cases[] = {
      {8, 600 * 16},            // below cylinder 1024 throughout
      {8, 1024 * 16},           // ends in cylinder 1023 itself
      {8, 1100 * 16},           // ends past it: the end address is the placeholder
      {1000 * 16, 1199 * 16},   // begins in cylinder 1000 (its bits 8-9 in the sector byte)
      {1030 * 16, 1150 * 16},   // begins and ends past it
      {16, 1200 * 16},          // up to the disk's last sector
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
    EngineSession engine(args);
    ASSERT_EQ(engine.openCode(), kOk);
    pi* p = engine.disk(0)->FirstPi;
    while (p->TableSlot != 0) p = p->Next;  // the free space before it comes first once it moved up
    ASSERT_EQ(RewriteTableEntry(p, c.start, c.end), kOk);
    EXPECT_EQ(p->StartSect, c.start);
    EXPECT_EQ(p->NumSects, c.end - c.start);
    EXPECT_EQ(p->FirstCylSects, 16 - c.start % 16);
    EXPECT_EQ(EntryBytes(image, 0, 0), ExpectedEntry(0, 0x06, c.start, c.end - 1, 0, g));
    engine.close();
    auto table = Sfdisk(image);
    EXPECT_EQ(std::get<0>(table[1]), c.start);
    EXPECT_EQ(std::get<1>(table[1]), c.end - c.start);
    int openCode = -1;
    RescanSnapshot(args, &openCode);
    EXPECT_EQ(openCode, kOk) << "the rewritten entry does not scan cleanly";
  }
}

// 1,300 cylinders of 2 heads and 8 sectors: a primary, and an extended partition up to cylinder 1099 holding
// two logical FAT12 volumes, the second from cylinder 700 to 999.
std::string MakeTwoLogicalsPastCylinder1023(const TempDir& dir) {
  const std::string image = dir.File("small.img");
  MakeSparseImage(image, 1300ull * 16 * 512);
  FdiskClassic(image, 2, 8, {{'p', 0, 399, 0x06}, {'e', 400, 1099}, {'l', 400, 699, 0x01}, {'l', 700, 999, 0x01}});
  return image;
}

// Growing and shrinking logical partitions past cylinder 1023: the extended partition and the link entry
// follow a growing last logical partition; a shrink leaves the extended partition as it is.
TEST(TableEditPastCylinder1023, LastLogicalCarriesTheExtendedPartitionAlong) {
  TempDir dir;
  const std::string image = MakeTwoLogicalsPastCylinder1023(dir);
  const RawGeometry g{2, 8};
  const std::vector<std::string> args = {image + ":2/8"};
  const uint32_t ext = 400 * 16, l6Epbr = 700 * 16, l6 = 700 * 16 + 8;
  struct Step {
    uint32_t newEndCyl;  // the last logical ends before this cylinder
    uint32_t extEndCyl;  // where the extended partition ends then
  };
  const Step steps[] = {
      {1050, 1100},  // grows inside the extended partition, which ends later: it stays
      {1150, 1150},  // grows past its end: the extended partition grows with it
      {1200, 1200},  // the extended partition ended exactly there: it grows along
      {800, 1200},   // a shrink leaves it
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "to cylinder " << s.newEndCyl);
    EngineSession engine(args);
    ASSERT_EQ(engine.openCode(), kOk);
    pi* p = At(engine, l6);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(ResizeTableEntry(p, s.newEndCyl * 16 - l6), kOk);
    EXPECT_EQ(engine.disk(0)->ExtendedPi->NumSects, (s.extEndCyl - 400) * 16);
    // The extended entry, the link entry in the first EPBR, the logical's entry counted from its own EPBR.
    EXPECT_EQ(EntryBytes(image, 0, 1), ExpectedEntry(0, 0x05, ext, s.extEndCyl * 16 - 1, 0, g));
    EXPECT_EQ(EntryBytes(image, ext, 1), ExpectedEntry(0, 0x05, l6Epbr, s.newEndCyl * 16 - 1, ext, g));
    EXPECT_EQ(EntryBytes(image, l6Epbr, 0), ExpectedEntry(0, 0x01, l6, s.newEndCyl * 16 - 1, l6Epbr, g));
    ExpectRescanMatches(engine, args);
    auto table = Sfdisk(image);
    EXPECT_EQ(std::get<1>(table[2]), (s.extEndCyl - 400) * 16u);
    EXPECT_EQ(std::get<0>(table[6]), l6);
    EXPECT_EQ(std::get<1>(table[6]), s.newEndCyl * 16u - l6);
  }
}

// A resize that marks or unmarks the partition as well: the entries that hold the last logical partition
// follow as in a plain resize (before it when it grows, after it when it shrinks), and its own entry takes
// its size and its type in one write.
TEST(TableEditSizeAndType, TheOwnEntryTakesBothInOneWrite) {
  TempDir dir;
  const std::string image = MakeTwoLogicalsPastCylinder1023(dir);
  const RawGeometry g{2, 8};
  const std::vector<std::string> args = {image + ":2/8"};
  const uint32_t ext = 400 * 16, l6Epbr = 700 * 16, l6 = 700 * 16 + 8;
  struct Step {
    uint32_t newEndCyl;
    uint8_t type;
    size_t writes, ownWrite;  // the table writes, and which of them is the logical's own
  };
  const Step steps[] = {{1150, kInProgressType, 3, 2}, {800, 0x01, 2, 0}};
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "to cylinder " << s.newEndCyl);
    WriteRecorder recorder;
    EngineSession engine(args);
    ASSERT_EQ(engine.openCode(), kOk);
    pi* p = At(engine, l6);
    ASSERT_NE(p, nullptr);
    recorder.Clear();
    ASSERT_EQ(ResizeTableEntryAndType(p, s.newEndCyl * 16 - l6, s.type, kKindFat), kOk);
    const std::vector<RecordedWrite> writes = recorder.landed();
    ASSERT_EQ(writes.size(), s.writes);
    EXPECT_EQ(writes[s.ownWrite].first, l6Epbr);
    EXPECT_EQ(EntryBytes(image, l6Epbr, 0), ExpectedEntry(0, s.type, l6, s.newEndCyl * 16 - 1, l6Epbr, g));
    EXPECT_EQ(EntryBytes(image, ext, 1), ExpectedEntry(0, 0x05, l6Epbr, s.newEndCyl * 16 - 1, ext, g));
    EXPECT_EQ(EntryBytes(image, 0, 1), ExpectedEntry(0, 0x05, ext, 1150 * 16 - 1, 0, g));
    EXPECT_EQ(p->NumSects, s.newEndCyl * 16 - l6);
    EXPECT_EQ((p->Flags2 & kPi2InProgressType) != 0, s.type == kInProgressType);
  }
  // A record without an entry of its own takes no type.
  EngineSession engine(args);
  ASSERT_EQ(engine.openCode(), kOk);
  EXPECT_EQ(ResizeTableEntryAndType(PrevEpbrPi(At(engine, l6)), 5000, 0x3C, kKindFat), kBadArgument);
}

TEST_F(TableEdit, ShrinkingTheExtendedPartitionBelowALogicalChangesNothing) {
  const std::string before = FileDigest(image_);
  EngineSession engine({image_});
  ASSERT_EQ(engine.openCode(), kOk);
  pi* ext = engine.disk(0)->ExtendedPi;
  const std::vector<std::string> records = RecordSnapshot(engine.disk(0));
  for (uint32_t endCyl : {99u, 70u, 41u}) {  // each cuts the second or both logical partitions
    EXPECT_EQ(ResizeTableEntry(ext, endCyl * D::kCyl - D::kExtStart), kBadArgument) << endCyl;
  }
  EXPECT_EQ(ResizeTableEntry(ext, 0), kBadArgument);
  pi* epbr = PrevEpbrPi(At(engine, D::kL6Start));
  EXPECT_EQ(ResizeTableEntry(epbr, 5000), kBadArgument);
  EXPECT_EQ(RecordSnapshot(engine.disk(0)), records);
  engine.close();
  EXPECT_EQ(FileDigest(image_), before);

  // Down to the end of the last logical partition is allowed.
  EngineSession again({image_});
  ASSERT_EQ(again.openCode(), kOk);
  ASSERT_EQ(ResizeTableEntry(again.disk(0)->ExtendedPi, 100 * D::kCyl - D::kExtStart), kOk);
  ExpectRescanMatches(again, {image_});
  EXPECT_EQ(std::get<1>(Sfdisk(image_)[3]), 60u * D::kCyl);
}

// enResize of the extended partition and of unformatted partitions, end to end: limits, grid, table,
// type byte, progress.
TEST_F(TableEdit, EnResizeOfExtendedAndUnformattedPartitions) {
  struct Case {
    const char* what;
    uint32_t start;           // the partition to resize
    uint32_t newEndCyl;       // requested end
    int sfdiskNumber;
    uint64_t expectedSize;
    int expectedType;
    uint64_t expectedExtSize;  // 0: not looked at
  };
  const Case cases[] = {
      {"extended grows into the free space after it", D::kExtStart, 125, 3, 85 * D::kCyl, 5, 0},
      {"extended shrinks to its last logical", D::kExtStart, 100, 3, 60 * D::kCyl, 5, 0},
      {"extended cannot cut a logical: raised to the minimum", D::kExtStart, 90, 3, 60 * D::kCyl, 5, 0},
      {"unformatted primary shrinks", D::kP2Start, 30, 2, 10 * D::kCyl, 0x01, 0},
      {"unformatted last logical grows past the extended end", D::kL6Start, 115, 6, 45 * D::kCyl - 63, 0x04,
       75 * D::kCyl},
      {"unformatted first logical shrinks", D::kL5Start, 50, 5, 10 * D::kCyl - 63, 0x01, 70 * D::kCyl},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BuildClassicTable(image_);
    ResetUi();
    EngineSession engine({image_});
    ASSERT_EQ(engine.openCode(), kOk);
    pi* p = At(engine, c.start);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->OpsAllowed & kOpResize, 0);
    ASSERT_EQ(enResize(p, c.newEndCyl * D::kCyl - c.start), kOk);
    EXPECT_EQ(p->NumSects, c.expectedSize);
    EXPECT_EQ(p->SysType, c.expectedType);
    EXPECT_EQ(TheUi().progressCalls, 22u) << "the poll and the 21 calls of the sweep";
    ExpectRescanMatches(engine, {image_}, kEveryField);
    auto table = Sfdisk(image_);
    EXPECT_EQ(std::get<0>(table[c.sfdiskNumber]), c.start);
    EXPECT_EQ(std::get<1>(table[c.sfdiskNumber]), c.expectedSize);
    EXPECT_EQ(std::get<2>(table[c.sfdiskNumber]), c.expectedType);
    if (c.expectedExtSize != 0) {
      EXPECT_EQ(std::get<1>(table[3]), c.expectedExtSize);
    }
  }
}

TEST_F(TableEdit, InProgressTypeIsWrittenButLeavesTheRecordsType) {
  EngineSession engine({image_});
  ASSERT_EQ(engine.openCode(), kOk);
  struct Case {
    uint32_t start;
    int sfdiskNumber;
    uint8_t type;
  };
  // A primary entry lives in the MBR, a logical one in its own EPBR.
  for (const Case& c : {Case{D::kP1Start, 1, 0x06}, Case{D::kL6Start, 6, 0x01}}) {
    pi* p = At(engine, c.start);
    const uint8_t kind = p->FsKind;
    ASSERT_EQ(SetTypeByte(p, kInProgressType, kKindInProgress), kOk);
    EXPECT_EQ(p->SysType, c.type);
    EXPECT_EQ(p->FsKind, kind);
    EXPECT_NE(p->Flags2 & kPi2InProgressType, 0);
    EXPECT_EQ(std::get<2>(Sfdisk(image_)[c.sfdiskNumber]), 0x3C);
    ASSERT_EQ(SetTypeByte(p, c.type, kind), kOk);
    EXPECT_EQ(p->Flags2 & kPi2InProgressType, 0);
    EXPECT_EQ(std::get<2>(Sfdisk(image_)[c.sfdiskNumber]), c.type);
  }
  // A hidden type goes in as given and becomes the record's type and kind.
  pi* p2 = At(engine, D::kP2Start);
  ASSERT_EQ(SetTypeByte(p2, 0x14, kKindFat), kOk);
  EXPECT_EQ(p2->SysType, 0x14);
  EXPECT_EQ(std::get<2>(Sfdisk(image_)[2]), 0x14);
  // The first EPBR has no entry of its own.
  EXPECT_EQ(SetTypeByte(PrevEpbrPi(At(engine, D::kL5Start)), 0x3C, kKindInProgress), kBadArgument);
}

TEST_F(TableEdit, FailedWritesLeaveTheRecordsAndTheFreeAreas) {
  FaultyDisk faulty;
  EngineSession engine({image_});
  ASSERT_EQ(engine.openCode(), kOk);
  DiskInfo* disk = engine.disk(0);
  const std::vector<std::string> records = RecordSnapshot(disk);
  faulty.plan().writeProtected = true;

  EXPECT_EQ(SetTypeByte(At(engine, D::kP1Start), kInProgressType, kKindInProgress), kWriteProtected);
  EXPECT_EQ(ResizeTableEntry(At(engine, D::kP2Start), 10 * D::kCyl), kWriteProtected);
  EXPECT_EQ(ResizeTableEntry(At(engine, D::kL6Start), 20 * D::kCyl), kWriteProtected);
  EXPECT_EQ(RecordSnapshot(disk), records) << SnapshotDifferences(records, RecordSnapshot(disk));
  EXPECT_NE(disk->Flags & kDiskFreePisExist, 0u);

  // The second of the three writes of a growing last logical fails: the extended partition has grown,
  // nothing else, and the free areas are computed for that shape.
  faulty.plan().writeProtected = false;
  faulty.plan().failingWrite = faulty.writeRequests() + 2;
  pi* l6 = At(engine, D::kL6Start);
  EXPECT_EQ(ResizeTableEntry(l6, 45 * D::kCyl - 63), kWriteFault);
  EXPECT_EQ(l6->NumSects, D::kL6Size);
  EXPECT_EQ(disk->ExtendedPi->NumSects, 75 * D::kCyl);
  ExpectRescanMatches(engine, {image_});
}

// A record list that does not have the shape the edit expects answers 704 or 705; the free areas are
// rebuilt on that way out too, and not made where the caller had dropped them.
TEST_F(TableEdit, MissingEpbrRecordAnswersAndTheFreeAreasComeBack) {
  EngineSession engine({image_});
  ASSERT_EQ(engine.openCode(), kOk);
  DiskInfo* disk = engine.disk(0);
  const std::string before = FileDigest(image_);
  pi* l6 = At(engine, D::kL6Start);
  pi* epbr = PrevEpbrPi(l6);
  UnlinkPi(&epbr);
  EXPECT_EQ(epbr, nullptr);
  DropFreePis(disk);
  ASSERT_EQ(ComputeFreeSpace(disk), kOk);  // the list's shape without that record
  const size_t freeAreas = CountKind(engine, kKindFree);
  EXPECT_EQ(ResizeTableEntry(l6, 35 * D::kCyl), kNoEpbrBeforeGrowing);
  EXPECT_EQ(CountKind(engine, kKindFree), freeAreas);
  EXPECT_NE(disk->Flags & kDiskFreePisExist, 0u);
  EXPECT_EQ(ResizeTableEntry(l6, 20 * D::kCyl), kNoEpbrBeforeShrinking);
  EXPECT_EQ(CountKind(engine, kKindFree), freeAreas);
  EXPECT_EQ(FileDigest(image_), before);

  // With the free areas dropped by the caller (as a move does), they stay dropped.
  DropFreePis(disk);
  EXPECT_EQ(disk->Flags & kDiskFreePisExist, 0u);
  EXPECT_EQ(ResizeTableEntry(At(engine, D::kP2Start), 15 * D::kCyl), kOk);
  EXPECT_EQ(CountKind(engine, kKindFree), 0u);
  EXPECT_EQ(disk->Flags & kDiskFreePisExist, 0u);
}

// A logical partition whose EPBR lies two tracks in front of it keeps that distance: its entry counts
// from its own EPBR, not from one track in front of it.
TEST(TableEditBase, LogicalEntryCountsFromItsOwnEpbr) {
  TempDir dir;
  const std::string image = dir.File("far.img");
  const RawGeometry g{16, 63};
  MakeSparseImage(image, 64ull * 1024 * 1024);
  const uint32_t ext = 40 * D::kCyl, logical = ext + 2 * 63;
  WriteRawTable(image, 0, {RawPart(0x06, 63, 20 * D::kCyl - 63), RawPart(0x05, ext, 30 * D::kCyl)}, g);
  WriteRawTable(image, ext, {RawPart(0x01, logical, 20 * D::kCyl - 126, ext)}, g);
  const std::vector<std::string> args = {image, "/IPE"};
  EngineSession engine(args);
  ASSERT_EQ(engine.openCode(), kOk);
  pi* p = At(engine, logical);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(ResizeTableEntry(p, 25 * D::kCyl - 126), kOk);
  EXPECT_EQ(EntryBytes(image, ext, 0), ExpectedEntry(0, 0x01, logical, ext + 25 * D::kCyl - 1, ext, g));
  engine.close();
  auto table = Sfdisk(image);
  EXPECT_EQ(std::get<0>(table[5]), logical);
  EXPECT_EQ(std::get<1>(table[5]), 25 * D::kCyl - 126);
}

// The steps a move of the first logical partition takes on the tables, read back by sfdisk and by a fresh
// scan after each: moved to the right behind an empty first EPBR, then back to the extended start, where
// it lies in front of the EPBR that held its link.
TEST_F(TableEdit, MovedLogicalAndEmptyFirstEpbr) {
  const uint32_t newStart = 45 * D::kCyl + 63, newSize = 25 * D::kCyl - 63;
  {
    EngineSession engine({image_});
    ASSERT_EQ(engine.openCode(), kOk);
    DiskInfo* disk = engine.disk(0);
    pi* ext = disk->ExtendedPi;
    pi* l5 = At(engine, D::kL5Start);
    DropFreePis(disk);
    // While the move runs the partition carries the in-progress type, also in its new EPBR.
    ASSERT_EQ(SetTypeByte(l5, kInProgressType, kKindInProgress), kOk);
    ASSERT_EQ(MoveLogical(l5, newStart, newSize), kOk);
    EXPECT_EQ(EntryBytes(image_, newStart - 63, 0)[4], kInProgressType);
    ASSERT_EQ(SetTypeByte(l5, 0x04, kKindFat), kOk);
    EXPECT_EQ(EntryBytes(image_, newStart - 63, 0), ExpectedEntry(0, 0x04, newStart, newStart + newSize - 1,
                                                                 newStart - 63, {16, 63}));
    EXPECT_EQ(l5->TableSect, newStart - 63);
    EXPECT_EQ(l5->TableSlot, 0);
    pi* link = PrevEpbrPi(l5);
    EXPECT_EQ(link->StartSect, newStart - 63);
    EXPECT_EQ(link->NumSects, newSize + 63);
    EXPECT_EQ(link->TableSlot, kNoTableSlot) << "the first EPBR's record has no entry";
    pi* next = NextEpbrPi(l5);
    EXPECT_EQ(next->TableSect, newStart - 63);
    EXPECT_EQ(next->TableSlot, 1);
    // The chain must begin at the extended partition's start: an empty EPBR there links to the moved one.
    ASSERT_EQ(kvCreate1stFree(ext, ext->StartSect), kOk);
    EXPECT_EQ(link->TableSect, ext->StartSect);
    EXPECT_EQ(link->TableSlot, 1);
    ASSERT_EQ(NewEpbrPi(ext, true), kOk);
    ASSERT_EQ(ComputeFreeSpace(disk), kOk);
    EXPECT_EQ(EntryBytes(image_, D::kExtStart, 0), std::vector<uint8_t>(16, 0));
    EXPECT_EQ(EntryBytes(image_, D::kExtStart, 1),
              ExpectedEntry(0, 0x05, newStart - 63, newStart + newSize - 1, D::kExtStart, {16, 63}));
    ExpectRescanMatches(engine, {image_});
  }
  auto table = Sfdisk(image_);
  EXPECT_EQ(std::get<0>(table[5]), newStart);
  EXPECT_EQ(std::get<1>(table[5]), newSize);
  EXPECT_EQ(std::get<0>(table[6]), D::kL6Start);

  {
    EngineSession engine({image_});
    ASSERT_EQ(engine.openCode(), kOk);
    DiskInfo* disk = engine.disk(0);
    pi* ext = disk->ExtendedPi;
    pi* l5 = At(engine, newStart);
    ASSERT_NE(l5, nullptr);
    pi* link = PrevEpbrPi(l5);
    ASSERT_EQ(link->TableSect, D::kExtStart);
    DropFreePis(disk);
    ASSERT_EQ(MoveLogical(l5, D::kL5Start, D::kL5Size), kOk);
    EXPECT_EQ(link->TableSlot, kNoTableSlot) << "its link entry lay in the EPBR now overwritten";
    EXPECT_EQ(link->TableSect, kNoTableSect);
    EXPECT_EQ(link->StartSect, D::kExtStart);
    // Two EPBR records now start at the extended partition's start; the empty one goes.
    const size_t epbrs = CountKind(engine, kKindEpbr);
    ASSERT_EQ(DropStalePis(ext), kOk);
    EXPECT_EQ(CountKind(engine, kKindEpbr), epbrs - 1);
    EXPECT_EQ(ext->Next, link);
    ASSERT_EQ(ComputeFreeSpace(disk), kOk);
    ExpectRescanMatches(engine, {image_});
  }
  table = Sfdisk(image_);
  EXPECT_EQ(std::get<0>(table[5]), D::kL5Start);
  EXPECT_EQ(std::get<1>(table[5]), D::kL5Size);
  EXPECT_EQ(std::get<0>(table[6]), D::kL6Start);
  EXPECT_EQ(std::get<1>(table[6]), D::kL6Size);
}

TEST_F(TableEdit, MoveLogicalRefusals) {
  EngineSession engine({image_});
  ASSERT_EQ(engine.openCode(), kOk);
  const std::string before = FileDigest(image_);
  pi* l6 = At(engine, D::kL6Start);
  EXPECT_EQ(MoveLogical(At(engine, D::kP2Start), 100, 100), kNotSupported);
  EXPECT_EQ(MoveLogical(PrevEpbrPi(l6), 100, 100), kBadArgument);
  EXPECT_EQ(MoveLogical(l6, D::kL6Start, 0), kBadArgument);
  EXPECT_EQ(MoveLogical(l6, D::kExtStart + 10, 100), kBadArgument) << "its EPBR would lie before the extended start";
  pi* epbr = PrevEpbrPi(l6);
  while (epbr != nullptr) {
    UnlinkPi(&epbr);
    epbr = PrevEpbrPi(l6);
  }
  DiagnosticCapture log;
  EXPECT_EQ(MoveLogical(l6, D::kL6Start, D::kL6Size), kLogicalWithoutEpbr);
  EXPECT_NE(log.text().find("Logical has no EPBR in MoveLogical"), std::string::npos);
  EXPECT_EQ(FileDigest(image_), before);
}

TEST_F(TableEdit, EmptyFirstEpbrMustLieBeforeTheNextOne) {
  EngineSession engine({image_});
  ASSERT_EQ(engine.openCode(), kOk);
  const std::string before = FileDigest(image_);
  pi* ext = engine.disk(0)->ExtendedPi;
  DiagnosticCapture log;
  EXPECT_EQ(kvCreate1stFree(ext, D::kExtStart + 5), kEpbrChainBad) << "the next EPBR is the one at the start";
  EXPECT_NE(log.text().find("kvCreate1stFree: pi structs bad\n"), std::string::npos);
  EXPECT_EQ(FileDigest(image_), before);

  // Without a next EPBR the new one is empty: no entries, only the signature.
  ASSERT_EQ(kvCreate1stFree(At(engine, D::kL6Start), 105 * D::kCyl), kOk);
  std::vector<uint8_t> sector = ReadBytes(image_, 105ull * D::kCyl * 512, 512);
  EXPECT_EQ(GetLe16(sector.data(), 510), 0xAA55);
  EXPECT_EQ(std::vector<uint8_t>(sector.begin() + 446, sector.begin() + 510), std::vector<uint8_t>(64, 0));
}

TEST_F(TableEdit, StaleRecordsAfterAMovedEpbr) {
  EngineSession engine({image_});
  ASSERT_EQ(engine.openCode(), kOk);
  DiskInfo* disk = engine.disk(0);
  pi* ext = disk->ExtendedPi;
  pi* l5 = At(engine, D::kL5Start);
  pi* l6 = At(engine, D::kL6Start);
  const size_t all = engine.all(0).size();  // P1 P2 ext EPBR L5 EPBR L6 free free

  EXPECT_EQ(DropStalePis(ext), kOk) << "an EPBR followed by its logical partition stays";
  EXPECT_EQ(DropStalePis(l5), kOk);
  EXPECT_EQ(engine.all(0).size(), all);
  EXPECT_EQ(DropStalePis(PrevEpbrPi(l5)), kUnexpectedAfterEpbr) << "a logical partition right after it";
  EXPECT_EQ(DropStalePis(engine.all(0).back()), kOk) << "nothing after it";
  EXPECT_EQ(DropStalePis(At(engine, D::kP1Start)), kOk) << "a primary after it";
  EXPECT_EQ(engine.all(0).size(), all);

  EXPECT_EQ(DropStalePis(l6), kOk) << "free space inside the extended partition goes";
  EXPECT_EQ(engine.all(0).size(), all - 1);
  UnlinkPi(&l6);
  ASSERT_EQ(l5->Next->FsKind, kKindEpbr);
  EXPECT_EQ(DropStalePis(l5), kOk) << "an EPBR with nothing logical after it goes";
  EXPECT_EQ(engine.all(0).size(), all - 3);

  // An EPBR record followed by free space inside the extended partition: both go.
  ASSERT_EQ(ComputeFreeSpace(disk), kOk);
  ASSERT_EQ(l5->Next->FsKind, kKindFree);
  ASSERT_NE(l5->Next->Flags & kPiLogical, 0);
  pi* stale = nullptr;
  ASSERT_EQ(NewEpbrPi(ext, false, &stale), kOk);
  stale->StartSect = static_cast<uint32_t>(PiEnd(*l5) - 1);
  InsertPi(disk, stale);
  ASSERT_EQ(l5->Next, stale);
  const size_t withStale = engine.all(0).size();
  EXPECT_EQ(DropStalePis(l5), kOk);
  EXPECT_EQ(engine.all(0).size(), withStale - 2);
  ASSERT_NE(l5->Next, nullptr);
  EXPECT_EQ(l5->Next->Flags & kPiLogical, 0) << "the record after it is the free space after the extended partition";
}

TEST_F(TableEdit, ClonesStayOutOfTheList) {
  EngineSession engine({image_});
  ASSERT_EQ(engine.openCode(), kOk);
  pi* p = At(engine, D::kP2Start);
  pi* clone = nullptr;
  ASSERT_EQ(ClonePi(p, &clone), kOk);
  EXPECT_NE(clone->Flags & kPiClone, 0);
  EXPECT_EQ(clone->Next, nullptr);
  EXPECT_EQ(clone->StartSect, p->StartSect);
  // An edit through the clone writes the same entry and leaves the listed record alone.
  ASSERT_EQ(RewriteTableEntry(clone, p->StartSect, static_cast<uint64_t>(p->StartSect) + 15 * D::kCyl), kOk);
  EXPECT_EQ(p->NumSects, D::kP2Size);
  EXPECT_EQ(std::get<1>(Sfdisk(image_)[2]), 15u * D::kCyl);
  const size_t all = engine.all(0).size();
  pi* listed = p;
  EXPECT_EQ(FreeClonePi(&listed), kNotAClone);
  EXPECT_EQ(listed, p);
  EXPECT_EQ(engine.all(0).size(), all);
  ASSERT_EQ(FreeClonePi(&clone), kOk);
  EXPECT_EQ(clone, nullptr);
  ASSERT_EQ(ClonePi(p, &clone), kOk);
  UnlinkPi(&clone);
  EXPECT_EQ(clone, nullptr);
  EXPECT_EQ(engine.all(0).size(), all);
  // Unlinking the extended partition's record leaves no dangling pointer in the disk.
  pi* ext = engine.disk(0)->ExtendedPi;
  UnlinkPi(&ext);
  EXPECT_EQ(engine.disk(0)->ExtendedPi, nullptr);
}

}  // namespace
