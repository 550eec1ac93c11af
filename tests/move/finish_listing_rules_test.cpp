// A finish is judged by the listing rules of the run. The chain of the move disks with L7's extended boot
// record off the track grid (so that the disk lists only with /IPE), its extended partition's start moved
// with /IPE and cut off while the entry is marked: the marked entry hides its chain, so the disk lists
// without /IPE, and the finish would bring the chain's fault back. Without /IPE it is refused before the
// question with the reason that /IPE lists it, nothing written; with /IPE it finishes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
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

uint8_t ExtendedType(const std::string& image) { return ReadBytes(image, 446 + 16 + 4, 1)[0]; }

// L7's EPBR five sectors into its track instead of at its start: L6's EPBR links there, and L7 keeps its place.
void MoveL7RecordOffTheGrid(const std::string& image) {
  const uint32_t l6Epbr = D::kL6 - D::kTrack, was = D::kL7 - D::kTrack, now = was + 5;
  const uint32_t linkSize = D::kLogicalSize + D::kTrack - 5;
  const std::vector<uint8_t> l6 = ReadBytes(image, uint64_t{l6Epbr} * 512, 512);
  const uint8_t l6Type = l6[446 + 4], l7Type = ReadBytes(image, uint64_t{was} * 512 + 446 + 4, 1)[0];
  WriteRawTable(image, l6Epbr, {RawPart(l6Type, D::kL6, D::kLogicalSize, l6Epbr),
                                RawPart(0x05, now, linkSize, D::kExt)}, kGeometry);
  WriteRawTable(image, now, {RawPart(l7Type, D::kL7, D::kLogicalSize, now)}, kGeometry);
  WriteBytes(image, uint64_t{was} * 512, std::vector<uint8_t>(512, 0));
}

TEST(FinishListingRules, AFinishThatBringsBackAHiddenFaultIsOfferedOnlyWithIpe) {
  TempDir dir;
  const PlannedMove m = PlanMove(Target::ExtendedEdge, false, true);
  const BuiltDisk disk = BuildDiskFor(dir.File("disk.img"), m, Content::Fat12);
  MoveL7RecordOffTheGrid(disk.image);
  const std::string original = dir.File("original.img");
  CopyImage(disk.image, original);
  {
    ResetUi();
    EngineSession plain({disk.image});
    EXPECT_NE(plain.openCode(), kOk) << "the disk lists without /IPE";
  }
  std::vector<RecordedWrite> writes;
  {
    WriteRecorder recorder;
    ResetUi();
    EngineSession engine({disk.image, "/IPE"});
    ASSERT_EQ(engine.openCode(), kOk);
    pi* ext = RecordAt(engine, m.from, true);
    ASSERT_NE(ext, nullptr);
    ASSERT_EQ(enMove(ext, m.to), kOk);
    writes = recorder.landed();
  }
  const std::string moved = SfdiskTable(disk.image);
  size_t marked = 0;
  const std::string copy = dir.File("finished.img");
  ReplayCrashPoints(original, writes, [&](const std::string& image, const CrashPoint& point) {
    if (ExtendedType(image) != kMarked) return;
    ++marked;
    SCOPED_TRACE("after " + std::to_string(point.writesApplied) + " writes");
    const std::string before = FileDigest(image);
    {
      NoticeCapture notices;
      EXPECT_EQ(FinishInterruptedOnCopy(image, copy), kTableBad);
      EXPECT_TRUE(TheUi().questions.empty()) << "asked about a finish whose disk would not list";
      EXPECT_EQ(FileDigest(copy), before) << "a refused finish wrote to the disk";
      const std::string text = notices.Text(sorvane::Notice::DiskProblem);
      EXPECT_NE(text.find("cannot be finished: the table it would leave lists only with /IPE ("), std::string::npos)
          << text;
    }
    EXPECT_EQ(FinishInterruptedOnCopy(image, copy, {"/IPE"}), kOk);
    EXPECT_EQ(TheUi().questions.size(), 1u);
    EXPECT_EQ(SfdiskTable(copy), moved);
  });
  EXPECT_GT(marked, 0u);
}

}  // namespace
