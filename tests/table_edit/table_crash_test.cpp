// Table edits interrupted after every write: each crash point must scan cleanly, with every logical
// partition inside its link entry and inside the extended partition, and sizes that are either the old or
// the new ones.
#include <gtest/gtest.h>

#include <set>

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "tests/support/classic_disk.h"
#include "tests/support/disk_image.h"
#include "tests/support/engine_session.h"
#include "tests/support/record_snapshot.h"
#include "tests/support/recording_disk.h"
#include "tests/support/scripted_ui.h"

namespace {

using D = ClassicDisk;

// Reads a little-endian 32-bit field of a table entry: entries start at byte 446, 16 bytes each;
// the top byte is widened before the shift by 24.
uint32_t EntryField(const std::string& image, uint64_t sector, int slot, int offset) {
  std::vector<uint8_t> e = ReadBytes(image, sector * 512 + 446 + 16 * slot + offset, 4);
  return e[0] | (e[1] << 8) | (e[2] << 16) | (static_cast<uint32_t>(e[3]) << 24);
}

struct Sizes {
  uint64_t ext, l6;
};

TEST(TableCrash, ResizesOfTheLastLogicalAndTheExtendedPartition) {
  struct Case {
    const char* what;
    bool extended;  // resize the extended partition, else the last logical partition
    uint32_t newEndCyl;
    Sizes before, after;
    size_t writes;
  };
  const Case cases[] = {
      {"logical grows past the extended end", false, 118, {70 * D::kCyl, D::kL6Size},
       {78 * D::kCyl, 48 * D::kCyl - 63}, 4},  // extended, link, logical, then its type by size
      {"logical shrinks", false, 80, {70 * D::kCyl, D::kL6Size}, {70 * D::kCyl, 10 * D::kCyl - 63}, 2},
      {"extended shrinks", true, 100, {70 * D::kCyl, D::kL6Size}, {60 * D::kCyl, D::kL6Size}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string image = dir.File("disk.img"), original = dir.File("original.img");
    BuildClassicTable(image);
    CopyImage(image, original);
    ResetUi();
    WriteRecorder recorder;
    {
      EngineSession engine({image});
      ASSERT_EQ(engine.openCode(), kOk);
      pi* p = nullptr;
      for (pi* q : engine.all(0)) {
        // The extended partition and its first EPBR record share a start, so EPBR records are
        // skipped to pick the partition itself.
        if (q->StartSect == (c.extended ? D::kExtStart : D::kL6Start) && q->FsKind != kKindEpbr) p = q;
      }
      ASSERT_NE(p, nullptr);
      // The new size runs from the partition's start to the start of cylinder newEndCyl.
      ASSERT_EQ(enResize(p, c.newEndCyl * D::kCyl - p->StartSect), kOk);
    }
    // The exact write count fixes how many crash points the replay visits.
    ASSERT_EQ(recorder.landed().size(), c.writes);

    std::set<std::pair<uint64_t, uint64_t>> seen;
    ReplayCrashPoints(original, recorder.landed(), [&](const std::string& crashed, const CrashPoint& point) {
      SCOPED_TRACE(testing::Message() << "after " << point.writesApplied << " writes");
      int openCode = -1;
      // Every intermediate image must scan with kOk, not just the first and last.
      RescanSnapshot({crashed}, &openCode);
      EXPECT_EQ(openCode, kOk);
      uint64_t ext = 0, l6 = 0;
      for (const DumpEntry& e : SfdiskDump(crashed)) {
        if (e.number == 3) ext = e.size;
        if (e.number == 6) {
          EXPECT_EQ(e.start, D::kL6Start);
          l6 = e.size;
        }
      }
      // The link entry sits in slot 1 of the first EPBR; its offset-12 field is a sector count,
      // added to the start of cylinder 70 to give where the link entry ends.
      const uint64_t linkEnd = 70ull * D::kCyl + EntryField(crashed, D::kExtStart, 1, 12);
      EXPECT_LE(D::kL6Start + l6, linkEnd) << "the logical partition reaches past its link entry";
      EXPECT_LE(D::kL6Start + l6, D::kExtStart + ext) << "the logical partition reaches past the extended one";
      // No crash point may show a size other than the old or new one.
      EXPECT_TRUE(ext == c.before.ext || ext == c.after.ext) << ext;
      EXPECT_TRUE(l6 == c.before.l6 || l6 == c.after.l6) << l6;
      seen.insert({ext, l6});
    });
    // Both shapes must appear: the state with no writes and the state with all of them.
    EXPECT_TRUE(seen.count({c.before.ext, c.before.l6}));
    EXPECT_TRUE(seen.count({c.after.ext, c.after.l6}));
  }
}

}  // namespace
