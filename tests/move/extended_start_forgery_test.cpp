// Forged finishes of a real interrupted move of the extended partition's start: the move is made on a disk
// of FAT volumes (L6, L7) and cut off while the extended entry is marked, and then the record (in the code
// area of the first EPBR at both starts, its checksum put right) or a link it does not name is changed.
// Each forgery would make the finish write a chain that loses a logical partition, loops, or leads into a
// volume or off the disk; each must be refused before the question with its reason, nothing written, with
// and without /IPE. The same state unforged finishes to the uninterrupted move's table.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "engine/base/heap_block.h"
#include "engine/base/le.h"
#include "engine/base/write_plan.h"
#include "engine/ops/finish_judge.h"
#include "engine/ops/finish_plan.h"
#include "engine/ops/finish_validate.h"
#include "engine/table/operation_session.h"
#include "engine/recovery/finish_record.h"
#include "tests/move/move_checks.h"
#include "tests/move/move_disk.h"
#include "tests/support/disk_image.h"
#include "tests/support/engine_session.h"
#include "tests/support/notice_capture.h"
#include "tests/support/raw_table.h"
#include "tests/support/recording_disk.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/verifier.h"

namespace {

using D = MoveDisk;
constexpr uint8_t kMarked = 0x3C;
constexpr RawGeometry kGeometry{D::kHeads, D::kSectors};
constexpr uint32_t kL6Epbr = 100 * D::kCyl, kL7Epbr = 140 * D::kCyl;
// The record's fields in an EPBR's code area.
constexpr size_t kOld = 0x0C, kCount = 0x1A, kLinks = 0x1C, kSum = 0x1B8;

// The extended entry's type byte in the MBR (the second entry of the move disks).
uint8_t ExtendedType(const std::string& image) { return ReadBytes(image, 446 + 16 + 4, 1)[0]; }

// The disk cut off while the move of the extended partition's start toward the disk's start (one cylinder:
// a new first EPBR is made) had its entry marked, every link rewritten: the last write before the mark goes.
struct MarkedDisk {
  std::string image;
  std::string finishedTable;  // sfdisk's dump of the uninterrupted move
  uint32_t oldStart = 0, newStart = 0;
};

MarkedDisk MakeMarkedDisk(TempDir& dir) {
  const PlannedMove m = PlanMove(Target::ExtendedEdge, false, true);
  const BuiltDisk disk = BuildDiskFor(dir.File("disk.img"), m, Content::Fat12);
  const std::string original = dir.File("original.img");
  CopyImage(disk.image, original);
  const std::vector<RecordedWrite> writes = RecordedMove(disk.image, m, 32768);
  MarkedDisk marked{dir.File("marked.img"), SfdiskTable(disk.image), m.from, m.to};
  CopyImage(original, marked.image);
  std::string last;
  for (const RecordedWrite& w : writes) {
    ApplyWrite(marked.image, w, w.count);
    if (ExtendedType(marked.image) == kMarked) CopyImage(marked.image, last = dir.File("last.img"));
  }
  EXPECT_FALSE(last.empty()) << "no write left the extended entry marked";
  if (!last.empty()) CopyImage(last, marked.image);
  return marked;
}

// Changes the record at both starts and puts its checksum right.
void ChangeRecord(const MarkedDisk& d, const std::function<void(std::vector<uint8_t>&)>& change) {
  for (uint32_t at : {d.oldStart, d.newStart}) {
    std::vector<uint8_t> s = ReadBytes(d.image, uint64_t{at} * 512, 512);
    ASSERT_EQ(GetLe32(s.data(), kOld), d.oldStart) << "no record at sector " << at;
    change(s);
    PutLe32(s.data(), kSum, FinishChecksum(s.data(), kSum));
    WriteBytes(d.image, uint64_t{at} * 512, s);
  }
}

// A link in slot 1 of L7's EPBR (the chain's last, which links nowhere) that the record does not name, whose
// relative start counted from the new start leads to target.
void AddUnnamedLink(const MarkedDisk& d, uint64_t target) {
  const std::vector<uint8_t> was = ReadBytes(d.image, uint64_t{kL7Epbr} * 512, 512);
  // The entry as a partitioning tool writes a link, addresses and all; L7's own entry stays.
  std::vector<uint8_t> s = RawTableSector(was, {RawEntry{}, RawPart(0x05, target, D::kCyl, d.newStart)}, kGeometry);
  std::copy(was.begin() + 446, was.begin() + 462, s.begin() + 446);
  WriteBytes(d.image, uint64_t{kL7Epbr} * 512, s);
}

struct Forgery {
  const char* name;
  std::function<void(const MarkedDisk&)> make;
  const char* reason;
};

const Forgery kForgeries[] = {
    // The real record plus a second link from the new first EPBR, to L7's: written after the first, it wins,
    // and L6 leaves the chain.
    {"LinkHolderNamedTwice",
     [](const MarkedDisk& d) {
       ChangeRecord(d, [&](std::vector<uint8_t>& s) {
         const uint16_t count = GetLe16(s.data(), kCount);
         const size_t at = kLinks + 12 * count;
         PutLe32(s.data(), at, d.newStart);
         PutLe32(s.data(), at + 4, kL7Epbr);
         PutLe32(s.data(), at + 8, D::kExtEnd - kL7Epbr);
         PutLe16(s.data(), kCount, static_cast<uint16_t>(count + 1));
       });
     },
     "off the list"},
    // Links the record does not name, which the finish leaves counting from the new start.
    {"UnnamedLinkBackIntoTheChain", [](const MarkedDisk& d) { AddUnnamedLink(d, kL6Epbr); },
     "leads back to a record read before"},
    {"UnnamedLinkOntoAVolumesBootSector", [](const MarkedDisk& d) { AddUnnamedLink(d, D::kL6); },
     "breaks a rule the table keeps now"},
    {"UnnamedLinkPastTheExtendedPartition", [](const MarkedDisk& d) { AddUnnamedLink(d, D::kExtEnd + D::kCyl); },
     "leads outside the extended partition"},
    {"UnnamedLinkOutsideTheDisk",
     [](const MarkedDisk& d) { AddUnnamedLink(d, uint64_t{D::kCylinders} * D::kCyl + 5 * D::kCyl); },
     "begins past the disk's last cylinder"},
};

class ExtendedStartForgery : public testing::TestWithParam<Forgery> {};

TEST_P(ExtendedStartForgery, IsRefusedWithNothingWritten) {
  const Forgery& f = GetParam();
  TempDir dir;
  const MarkedDisk d = MakeMarkedDisk(dir);
  if (testing::Test::HasFailure()) return;
  f.make(d);
  const std::string before = FileDigest(d.image), copy = dir.File("finished.img");
  for (bool ipe : {false, true}) {
    SCOPED_TRACE(ipe ? "with /IPE" : "without /IPE");
    NoticeCapture notices;
    const int rc = FinishInterruptedOnCopy(d.image, copy, ipe ? std::vector<std::string>{"/IPE"} : std::vector<std::string>{});
    EXPECT_NE(rc, kOk);
    EXPECT_TRUE(TheUi().questions.empty()) << "the user was asked about a finish the disk does not bear out";
    EXPECT_EQ(FileDigest(copy), before) << "a refused finish wrote to the disk";
    const std::string text = notices.Text(sorvane::Notice::DiskProblem);
    EXPECT_NE(text.find("was found that cannot be finished: "), std::string::npos) << text;
    EXPECT_NE(text.find(f.reason), std::string::npos) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Records, ExtendedStartForgery, testing::ValuesIn(kForgeries),
                         [](const testing::TestParamInfo<Forgery>& info) { return std::string(info.param.name); });

// The same marked state as the move left it: asked once, finished, and the table is the uninterrupted move's.
TEST(ExtendedStartForgery, TheUnforgedStateFinishes) {
  TempDir dir;
  const MarkedDisk d = MakeMarkedDisk(dir);
  if (testing::Test::HasFailure()) return;
  const std::string copy = dir.File("finished.img");
  for (bool ipe : {false, true}) {
    SCOPED_TRACE(ipe ? "with /IPE" : "without /IPE");
    EXPECT_EQ(FinishInterruptedOnCopy(d.image, copy, ipe ? std::vector<std::string>{"/IPE"} : std::vector<std::string>{}),
              kOk);
    EXPECT_EQ(TheUi().questions.size(), 1u);
    EXPECT_EQ(SfdiskTable(copy), d.finishedTable);
  }
}

}  // namespace

// The judge of what the finish writes holds a move of the extended partition's start to its EPBRs and its
// records, whatever let a write into a volume through before it: the honest plan is judged sound, and the
// same plan with one more write, of L6's boot sector as it is or of a free sector of the extended
// partition, is refused.
TEST(ExtendedStartForgery, TheJudgeRefusesAPlanThatWritesAnythingButTheChainsRecords) {
  TempDir dir;
  const MarkedDisk d = MakeMarkedDisk(dir);
  if (testing::Test::HasFailure()) return;
  ResetUi();
  EngineSession engine({d.image, "/IPE"});
  ASSERT_EQ(engine.openCode(), kOk);
  pi* p = nullptr;
  for (pi* q : engine.all(0)) {
    if (q->SysType == kMarked) p = q;
  }
  ASSERT_NE(p, nullptr);
  MarkedChange change;
  HeapBlock<uint8_t> journal;
  WritePlan plan;
  std::string reason;
  {
    PartitionHandle handle;
    ASSERT_EQ(handle.Open(p), kOk);
    ASSERT_EQ(ReadMarkedChange(p, handle.Get(), &change, &reason), kOk) << reason;
    ASSERT_EQ(CheckMarkedChange(p, handle.Get(), change, &journal, &reason), kOk) << reason;
  }
  ASSERT_EQ(PlanFinish(p, change, journal.get(), &plan, &reason), kOk) << reason;
  ASSERT_EQ(JudgeFinishPlan(p, change, journal.get(), plan, &reason), kOk) << reason;
  const uint32_t freeInside = D::kL7 + 20 * D::kCyl;  // past L7's end, inside the extended partition
  for (const uint32_t sector : {D::kL6, freeInside}) {
    SCOPED_TRACE(sector);
    WritePlan more = plan;
    PlannedStep write;
    write.First = sector;
    write.Count = 1;
    write.Bytes = std::make_shared<const std::vector<uint8_t>>(ReadBytes(d.image, uint64_t{sector} * 512, 512));
    more.Add(write);
    EXPECT_EQ(JudgeFinishPlan(p, change, journal.get(), more, &reason), kOverlap);
    EXPECT_NE(reason.find("it would write sector " + std::to_string(sector)), std::string::npos) << reason;
  }
}
