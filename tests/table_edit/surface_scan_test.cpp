// The surface test over a faulty disk: pieces of 64 sectors, a failing piece retested sector by sector,
// the bad-sector list across blocks, the statuses that end it, its percentages and Cancel.
#include <gtest/gtest.h>

#include "engine/api/result_codes.h"
#include "engine/base/heap.h"
#include "engine/base/progress.h"
#include "engine/base/sector_access.h"
#include "engine/base/surface_test.h"
#include "tests/support/classic_disk.h"
#include "tests/support/disk_image.h"
#include "tests/support/engine_session.h"
#include "tests/support/faulty_disk.h"
#include "tests/support/scripted_ui.h"

namespace {

using D = ClassicDisk;

// Collects the list's sectors in the order ForEachBadSector visits them, across every block.
std::vector<uint32_t> Listed(const BadSectorList* list) {
  std::vector<uint32_t> sectors;
  ForEachBadSector(list, [&](uint32_t s) { sectors.push_back(s); });
  return sectors;
}

// Reads as (first, count) relative to the partition under test.
std::vector<std::pair<uint32_t, uint32_t>> Reads(const FaultyDisk& faulty, uint32_t base) {
  // Subtracting base turns disk sectors into partition-relative ones, e.g. a read at kP2Start + 64
  // becomes (64, 64).
  std::vector<std::pair<uint32_t, uint32_t>> reads;
  for (const ReadCall& r : faulty.reads()) reads.emplace_back(r.first - base, r.count);
  return reads;
}

class SurfaceScan : public ::testing::Test {
 protected:
  void SetUp() override {
    // Pieces of 64 sectors for every test here; TearDown sets the size back to 0.
    SetSurfaceTestPiece(64);
    image_ = dir_.File("disk.img");
    BuildClassicTable(image_);
    ResetUi();
    engine_ = std::make_unique<EngineSession>(std::vector<std::string>{image_});
    ASSERT_EQ(engine_->openCode(), kOk);
    p_ = engine_->listed(0, 2);
    ASSERT_EQ(p_->StartSect, D::kP2Start);
    // TestSectors reads through this handle; TearDown closes it and expects kOk.
    ASSERT_EQ(kvLogOpen(p_, &handle_), kOk);
    // Drops the reads made by the open and the log open, leaving only the scan's.
    faulty_.ClearCounts();
  }
  void TearDown() override {
    // Frees whatever list the test left and nulls list_, so a test that freed it already leaves
    // nothing to free.
    FreeBadSectorList(&list_);
    EXPECT_EQ(kvLogClose(handle_), kOk);
    SetSurfaceTestPiece(0);
  }
  // Marks partition-relative sectors bad with code.
  void Bad(std::initializer_list<uint32_t> sectors, int code = kReadFault) {
    // Keys are disk sectors, so the partition start is added to each relative sector.
    for (uint32_t s : sectors) faulty_.plan().badSectors[D::kP2Start + s] = code;
  }

  TempDir dir_;
  std::string image_;
  FaultyDisk faulty_;
  std::unique_ptr<EngineSession> engine_;
  pi* p_ = nullptr;
  int handle_ = -1;
  BadSectorList* list_ = nullptr;
};

TEST_F(SurfaceScan, PiecesOf64WithProgressAfterEach) {
  DiagnosticCapture log;
  // The last argument 1 allows Cancel; 130 sectors make pieces of 64, 64 and 2.
  ASSERT_EQ(TestSectors(handle_, 0, 130, &list_, 2, 2, 100, 1), kOk);
  EXPECT_EQ(Reads(faulty_, D::kP2Start),
            (std::vector<std::pair<uint32_t, uint32_t>>{{0, 64}, {64, 64}, {128, 2}}));
  EXPECT_NE(log.text().find("Testing 130 sectors starting at sector 0\n"), std::string::npos);
  // One progress call per piece, three in all.
  ASSERT_EQ(TheUi().progress.size(), 3u);
  // With cancel allowed the flags are 3; TestPercent with a cancel argument of 0 gives 2.
  for (uint32_t flags : TheUi().progressFlags) EXPECT_EQ(flags, 3u) << "cancel allowed, values changed";
  EXPECT_EQ(TheUi().progress.back().Phase[1], 100);
  EXPECT_LT(TheUi().progress.front().Phase[1], TheUi().progress[1].Phase[1]);
  // Even with nothing bad found a first block is allocated and left empty.
  ASSERT_NE(list_, nullptr);
  EXPECT_TRUE(Listed(list_).empty());
  EXPECT_EQ(list_->Next, nullptr);
}

TEST_F(SurfaceScan, FailingPieceIsRetestedFromItsStartAndTheRestIsANewPiece) {
  Bad({70});
  ASSERT_EQ(TestSectors(handle_, 0, 128, &list_, 2, 2, 100, 1), kOk);
  // The first piece passes and the second fails at 70, so it is retested sector by sector from its
  // start, 64.
  std::vector<std::pair<uint32_t, uint32_t>> expected = {{0, 64}, {64, 64}};
  for (uint32_t s = 64; s <= 70; ++s) {
    expected.push_back({63, 1});  // the last sector known good before each test read
    expected.push_back({s, 1});
  }
  // After 70 is listed the rest of the range, 71 to 127, is read as one new piece of 57 sectors.
  expected.push_back({71, 57});
  EXPECT_EQ(Reads(faulty_, D::kP2Start), expected);
  EXPECT_EQ(Listed(list_), std::vector<uint32_t>{70});
}

// Bad sectors of every kind across a large area: all found, in order, with few reads.
TEST_F(SurfaceScan, LargeAreaReadInPiecesFindsEveryBadSector) {
  const uint32_t first = 100, count = 20000;
  Bad({100, 12345});
  Bad({5000}, kCrcError);
  // The range's last sector is 20099, so the final single-sector step is checked too.
  Bad({5001, first + count - 1}, kSectorNotFound);
  ASSERT_EQ(TestSectors(handle_, first, count, &list_, 2, 2, 100, 1), kOk);
  EXPECT_EQ(Listed(list_), (std::vector<uint32_t>{100, 5000, 5001, 12345, first + count - 1}));
  size_t single = 0;
  uint64_t covered = 0;
  for (const ReadCall& r : faulty_.reads()) {
    single += r.count == 1;
    if (r.result == kOk && r.count > 1) covered += r.count;
  }
  // About 312 pieces of 64 plus a few short ones, and at most two single reads per sector for the
  // one failing piece of each of the five bad sectors.
  EXPECT_LE(faulty_.reads().size(), count / 64 + 5 + 5 * 2 * 64u) << "only failing pieces go sector by sector";
  EXPECT_LE(single, 5 * 2 * 64u);
  // Single reads come in pairs (the good sector before, then the sector tested), so half of them
  // count as covered sectors.
  EXPECT_GE(covered + single / 2, count - 5 * 64u);
}

// More bad sectors than one block holds: the list goes on in a second block, in the order found.
TEST_F(SurfaceScan, ListContinuesInANewBlock) {
  std::vector<uint32_t> bad;
  // 560 bad sectors at the even offsets 2 to 1120.
  for (uint32_t s = 2; s < 2 + 2 * 560; s += 2) {
    bad.push_back(s);
    Bad({s});
  }
  ASSERT_EQ(TestSectors(handle_, 1, 1200, &list_, 2, 2, 100, 1), kOk);
  EXPECT_EQ(Listed(list_), bad);
  ASSERT_NE(list_->Next, nullptr);
  // As in FullBlockLinksANewOne, the first block's slots after its first hold 511 found sectors,
  // so bad[510] ends it and bad[511] opens the next.
  EXPECT_EQ(list_->Sectors[kBadSectorsPerBlock - 1], bad[510]);
  EXPECT_EQ(list_->Next->Sectors[0], bad[511]);
  EXPECT_EQ(list_->Next->Next, nullptr);
}

TEST(BadSectorListAppend, FullBlockLinksANewOne) {
  TempDir dir;
  const std::string image = dir.File("disk.img");
  BuildClassicTable(image);
  EngineSession engine({image});  // the engine heap is open only while the library is
  ASSERT_EQ(engine.openCode(), kOk);
  BadSectorList* list = nullptr;
  // list and last start on the same block; AppendBadSector moves last when it links a new one.
  ASSERT_EQ(kvGetMemory(sizeof(BadSectorList), &list), kOk);
  BadSectorList* last = list;
  uint32_t next = 0;
  // next is the slot the next number goes to: after the first append it is 1.
  ASSERT_EQ(AppendBadSector(kNoBadSector, &last, &next), kOk);
  EXPECT_EQ(next, 1u);
  // The numbers 3, 6 up to 1533 fill slots 1 to 511 of the first block.
  for (uint32_t s = 1; s <= 511; ++s) ASSERT_EQ(AppendBadSector(s * 3, &last, &next), kOk);
  EXPECT_EQ(last, list) << "511 numbers fill the first block";
  EXPECT_EQ(list->Next, nullptr);
  // The 513th append finds the block full, links a new one and puts 9999 in its slot 0.
  ASSERT_EQ(AppendBadSector(9999, &last, &next), kOk);
  EXPECT_NE(last, list);
  EXPECT_EQ(list->Next, last);
  EXPECT_EQ(last->Sectors[0], 9999u);
  EXPECT_EQ(last->Sectors[1], 0u);
  // 513 values were appended and 512 are listed.
  EXPECT_EQ(Listed(list).size(), 512u);
  // Sector 0 as a bad sector answers kFatBadSectorInArea, the code the first status case below
  // expects.
  EXPECT_EQ(AppendBadSector(0, &last, &next), kFatBadSectorInArea);
  FreeBadSectorList(&list);
  // FreeBadSectorList frees the chain and nulls the caller's pointer.
  EXPECT_EQ(list, nullptr);
}

TEST_F(SurfaceScan, StatusesThatEndTheTest) {
  struct Case {
    const char* what;
    uint32_t first, count;
    uint32_t bad;
    int code;
    int expected;
  };
  const Case cases[] = {
      {"sector 0 of the partition is bad", 0, 100, 0, kReadFault, kFatBadSectorInArea},
      {"the drive is not ready", 0, 200, 100, kNotReady, kNotReady},
      {"another holds the lock", 0, 200, 130, kLockViolation, kLockViolation},
      {"the range passes the partition's end", D::kP2Size - 100, 130, 0xFFFFFFFFu, 0, kInternalError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each case so an earlier case's bad sector does not carry over.
    faulty_.plan().badSectors.clear();
    if (c.bad != 0xFFFFFFFFu) Bad({c.bad}, c.code);
    EXPECT_EQ(TestSectors(handle_, c.first, c.count, &list_, 2, 2, 100, 1), c.expected);
    EXPECT_NE(list_, nullptr) << "the list is the caller's even when the test fails";
    // Freed each case so the next case starts from a null list.
    FreeBadSectorList(&list_);
  }
}

TEST_F(SurfaceScan, CancelOnlyWhereAllowed) {
  TheUi().cancelAtProgressCall = 2;
  EXPECT_EQ(TestSectors(handle_, 0, 640, &list_, 2, 2, 100, 1), kCancelled);
  // Cancel answered at the second progress call, after the second piece, so only two of the ten
  // pieces were read.
  EXPECT_EQ(faulty_.reads().size(), 2u) << "nothing is read after the cancel";
  FreeBadSectorList(&list_);
  ResetUi();
  TheUi().cancelAtProgressCall = 2;
  // With the cancel argument 0 the Cancel request is ignored: all 640 / 64 = 10 pieces run, one
  // progress call each.
  EXPECT_EQ(TestSectors(handle_, 0, 640, &list_, 2, 2, 100, 0), kOk);
  EXPECT_EQ(TheUi().progressCalls, 10u);
}

TEST_F(SurfaceScan, PercentOfLargeTotals) {
  struct Case {
    uint32_t done, total;
    uint8_t percent;
  };
  const Case cases[] = {
      {1000000, 2000000, 50},
      {999999, 1000000, 99},              // small totals: done x 100 / total
      {3000000000u, 4000000000u, 75},     // done x 100 would not fit 32 bits
      {4000000000u, 4000000000u, 100},
      {7, 130, 5},
  };
  EXPECT_EQ(StartProgressPhase(2, 0, 100), kOk);
  for (const Case& c : cases) {
    // Cleared per case so progress[0] is this call's.
    ResetUi();
    ASSERT_EQ(TestPercent(c.done, c.total, 0), kOk);
    ASSERT_EQ(TheUi().progress.size(), 1u);
    // Percentages round down, e.g. 7 x 100 / 130 = 5.38 gives 5 and 999999 of 1000000 gives 99;
    // 3000000000 of 4000000000 gives 75 although 3000000000 x 100 exceeds 32 bits.
    EXPECT_EQ(TheUi().progress[0].Phase[1], c.percent) << c.done << " of " << c.total;
    EXPECT_EQ(TheUi().progressFlags[0], 2u);
  }
}

}  // namespace
