// Honest cuts of real moves whose record is then changed, its checksum made right again: what the record
// says the move found (a volume or an unformatted partition), whether the moved boot sector's hidden
// sectors follow the new start, and how far the copy came. A finish from such a record would leave what
// the move never leaves: a primary volume whose boot sector still gives its old start, a logical volume
// whose boot sector was patched, a volume copied again over its own copied sectors, read as unformatted
// with its files gone, or a volume where the move found none. Each is refused before the question, with
// its reason told and nothing written.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/api/result_codes.h"
#include "engine/base/le.h"
#include "engine/recovery/finish_record.h"
#include "tests/move/move_checks.h"
#include "tests/move/move_disk.h"
#include "tests/support/disk_image.h"
#include "tests/support/engine_session.h"
#include "tests/support/fat_file_map.h"
#include "tests/support/raw_table.h"
#include "tests/support/notice_capture.h"
#include "tests/support/recording_disk.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/verifier.h"

namespace {

using D = MoveDisk;

// The record's fields this test changes (finish_record.h gives the format).
constexpr size_t kProgressAt = 0x03C, kMoveFlagsAt = 0x044, kSumAt = 0x1FC;

struct MoveRecordBytes {
  uint64_t sector;
  std::vector<uint8_t> bytes;
};

// The copies of a move's record in the top two sectors of the widened range: [low, high + size).
std::vector<MoveRecordBytes> RecordCopies(const std::string& image, uint64_t top) {
  std::vector<MoveRecordBytes> copies;
  for (uint64_t sect : {top, top - 1}) {
    std::vector<uint8_t> b = ReadBytes(image, sect * 512, 512);
    if (GetLe32(b.data(), 0) == 0x2A201A4C && GetLe32(b.data(), 4) == kKvKindFinishJournal &&
        GetLe32(b.data(), kSumAt) == FinishChecksum(b.data(), kSumAt)) {
      copies.push_back({sect, std::move(b)});
    }
  }
  return copies;
}

struct Forgery {
  const char* name;
  Target target;
  Content content;
  bool unformatted;  // the partition holds no volume: its first sector zeroed under a FAT type
  uint32_t fillerBytes;  // a FAT volume's file that takes its data this far
  // Whether an honest cut state serves: the record (its newer copy) as the move wrote it.
  std::function<bool(const std::vector<uint8_t>& record)> serves;
  std::function<void(std::vector<uint8_t>& record)> forge;
  int code;
  const char* reason;
  // What another program changed on the disk besides (m: the move), or nothing.
  std::function<void(const std::string& image, const PlannedMove& m)> alter = nullptr;
};

uint32_t Flags(const std::vector<uint8_t>& r) { return GetLe32(r.data(), kMoveFlagsAt); }

const Forgery kForgeries[] = {
    {"APrimaryVolumeKeepingItsHiddenSectors", Target::Primary, Content::Fat12, false, 1800000,
     [](const std::vector<uint8_t>&) { return true; },
     [](std::vector<uint8_t>& r) { PutLe32(r.data(), kMoveFlagsAt, Flags(r) & ~uint32_t{kMoveRecordPatchHidden}); },
     kTableBad, "its record would leave a moved primary volume's hidden sectors as they were"},
    {"ALogicalVolumeWithItsHiddenSectorsPatched", Target::MiddleLogical, Content::Fat16, false, 1800000,
     [](const std::vector<uint8_t>&) { return true; },
     [](std::vector<uint8_t>& r) { PutLe32(r.data(), kMoveFlagsAt, Flags(r) | kMoveRecordPatchHidden); },
     kTableBad, "its record would change the hidden sectors of a volume whose move keeps them"},
    // The copy toward the start (by 4032 sectors) had overwritten the old place's first sectors with copies
    // of later ones: copied again from the beginning, the volume's boot sector is one of those.
    {"ACopySetBackToItsBeginning", Target::Primary, Content::Fat12, false, 4000000,
     [](const std::vector<uint8_t>& r) { return GetLe32(r.data(), kProgressAt) > 5000; },
     [](std::vector<uint8_t>& r) { PutLe32(r.data(), kProgressAt, 0); },
     kBootSectorBad, "the FAT volume it would leave would read as unformatted"},
    // The record as the move wrote it, the volume's boot sector already copied (and patched) at the new
    // place, where its hidden sectors are then set back to the old start: the finish copies the boot sector
    // no more, and would leave a primary volume that does not give its start.
    {"AMovedBootSectorGivingItsOldStart", Target::Primary, Content::Fat12, false, 1800000,
     [](const std::vector<uint8_t>& r) { return GetLe32(r.data(), kProgressAt) > 0; },
     [](std::vector<uint8_t>&) {}, kBootSectorBad, "hidden sectors, not its start",
     [](const std::string& image, const PlannedMove& m) {
       std::vector<uint8_t> field(4);
       PutLe32(field.data(), 0, m.from);
       WriteBytes(image, uint64_t{m.to} * 512 + 28, field);
     }},
    // An HPFS volume (stamped sectors among its structures) said to be an unformatted partition.
    {"AVolumeSaidToBeUnformatted", Target::Primary, Content::Raw, false, 0,
     [](const std::vector<uint8_t>&) { return true; },
     [](std::vector<uint8_t>& r) {
       PutLe32(r.data(), kMoveFlagsAt, (Flags(r) & ~uint32_t{kMoveRecordPatchHidden}) | kMoveRecordUnformatted);
     },
     kBootSectorBad, "the move began with an unformatted partition, and it would leave a"},
    // An unformatted partition said to hold a volume: the finish would leave none.
    {"AnUnformattedPartitionSaidToHoldAVolume", Target::Primary, Content::Raw, true, 0,
     [](const std::vector<uint8_t>&) { return true; },
     [](std::vector<uint8_t>& r) {
       PutLe32(r.data(), kMoveFlagsAt, (Flags(r) & ~uint32_t{kMoveRecordUnformatted}) | kMoveRecordPatchHidden);
     },
     kBootSectorBad, "volume it would leave would read as unformatted"},
};

class ForgedMoveRecord : public testing::TestWithParam<Forgery> {};

TEST_P(ForgedMoveRecord, IsRefusedWithNothingWritten) {
  const Forgery& f = GetParam();
  const PlannedMove m = PlanMove(f.target, false, true);
  TempDir dir;
  const BuiltDisk disk = BuildMoveDisk(dir.File("disk.img"), f.content, {m.part}, false);
  const PlacedPartition& moved = *disk.Find(m.part);
  if (f.unformatted) {
    WriteMoveTable(disk.image, false, 0x06, 0x07);
    WriteBytes(disk.image, uint64_t{moved.start} * 512, std::vector<uint8_t>(512, 0));
  } else if (f.content != Content::Raw) {
    AddFillerFile(disk.image, moved.start, f.fillerBytes);
  }
  const std::string original = dir.File("original.img");
  CopyImage(disk.image, original);
  const std::vector<RecordedWrite> writes = RecordedMove(disk.image, m, 32768);
  if (HasFailure()) return;
  const uint64_t top = uint64_t{moved.start} + moved.size - 1;  // toward the start: the old place's top

  // The last honest cut whose record serves, forged.
  const std::string forged = dir.File("forged.img");
  bool found = false;
  ReplayCrashPoints(original, writes, [&](const std::string& image, const CrashPoint&) {
    std::vector<MoveRecordBytes> copies = RecordCopies(image, top);
    if (copies.size() != 2) return;
    const auto newer = GetLe32(copies[0].bytes.data(), 0x040) > GetLe32(copies[1].bytes.data(), 0x040) ? 0 : 1;
    if (!f.serves(copies[newer].bytes)) return;
    const std::vector<DumpEntry> dump = SfdiskDump(image);
    const DumpEntry* entry = Numbered(dump, TableNumber(m.part));
    if (entry == nullptr || entry->type != 0x3C) return;
    CopyImage(image, forged);
    for (MoveRecordBytes& c : copies) {
      f.forge(c.bytes);
      PutLe32(c.bytes.data(), kSumAt, FinishChecksum(c.bytes.data(), kSumAt));
      WriteBytes(forged, c.sector * 512, c.bytes);
    }
    if (f.alter) f.alter(forged, m);
    found = true;
  });
  ASSERT_TRUE(found) << "no cut of the move held a record to forge";
  const std::string before = FileDigest(forged);
  for (const bool ipe : {false, true}) {
    SCOPED_TRACE(ipe ? "with /IPE" : "without /IPE");
    const std::string copy = dir.File("finished.img");
    NoticeCapture notices;
    const int rc = FinishInterruptedOnCopy(forged, copy, ipe ? std::vector<std::string>{"/IPE"} : std::vector<std::string>{});
    EXPECT_EQ(rc, f.code);
    EXPECT_TRUE(TheUi().questions.empty()) << "the user was asked";
    EXPECT_EQ(FileDigest(copy), before) << "a refused finish wrote to the disk";
    const std::string told = notices.Text(sorvane::Notice::DiskProblem);
    EXPECT_NE(told.find(f.reason), std::string::npos) << told;
  }
}

INSTANTIATE_TEST_SUITE_P(Records, ForgedMoveRecord, testing::ValuesIn(kForgeries),
                         [](const testing::TestParamInfo<Forgery>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The honest counterpart: a FAT volume whose boot sector has no 0x55AA signature (the list reads it by its
// parameters) moves with that boot sector as it is, and every cut of the move inside its marked window is
// finished to the uninterrupted move's disk.
TEST(UnsignedFatVolumeMove, EveryMarkedCutFinishesWithTheBootSectorAsItWas) {
  const PlannedMove m = PlanMove(Target::Primary, false, true);
  TempDir dir;
  const BuiltDisk disk = BuildMoveDisk(dir.File("disk.img"), Content::Fat12, {m.part}, false);
  const PlacedPartition& moved = *disk.Find(m.part);
  AddFillerFile(disk.image, moved.start, 1800000);
  WriteBytes(disk.image, uint64_t{moved.start} * 512 + 510, {0, 0});
  const std::string original = dir.File("original.img");
  CopyImage(disk.image, original);
  const std::vector<RecordedWrite> writes = RecordedMove(disk.image, m, 1 << 20);
  if (HasFailure()) return;
  std::vector<uint8_t> boot = ReadBytes(disk.image, uint64_t{m.to} * 512, 512);
  EXPECT_EQ(boot[510], 0);
  EXPECT_EQ(GetLe32(boot.data(), 28), m.to) << "the moved boot sector's hidden sectors";
  SfdiskDumps dumps;
  // Every file by the in-process reader at each cut, by mtools and fsck.fat at the last.
  const auto contents = [](const std::string& image, uint32_t start) {
    const FatReading reading = ReadFatVolume(image, start);
    std::string text = reading.metadataDigest;
    for (const FileSectors& f : reading.files) text += "\n" + f.path + " " + HashOfSectors(image, f);
    return text;
  };
  const std::string expected = contents(disk.image, m.to);
  const Manifest files = ReadManifest(disk.image, m.to);
  const std::string finished = dir.File("finished.img");
  const size_t marked = FinishEveryMarkedCut(original, writes, finished, [&](const std::string&) {
    EXPECT_EQ(DumpText(dumps.Of(finished)), DumpText(SfdiskDump(disk.image)));
    EXPECT_EQ(ReadBytes(finished, uint64_t{m.to} * 512, 512), boot);
    EXPECT_EQ(contents(finished, m.to), expected);
  });
  EXPECT_GT(marked, 2u);
  const std::string differences = ManifestDifferences(files, ReadManifest(finished, m.to));
  EXPECT_TRUE(differences.empty()) << differences;
  const FsckReport fsck = FsckFat(finished, m.to, moved.size);
  EXPECT_EQ(fsck.status, 0) << fsck.output;
}

}  // namespace
