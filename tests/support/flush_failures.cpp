/*
 * Replays a change under failing flushes. A first run with a WriteRecorder counts the change's
 * writes. Then, for each write k the shard holds, it makes a fresh copy, arms a FaultyDisk so that
 * write k lands and answers kWriteFault, compares the engine's table records with a rescan, and
 * calls the caller's judge. Each engine lives in its own block, so it is closed before the image
 * is copied again, rescanned or judged.
 */
#include "tests/support/flush_failures.h"

#include <gtest/gtest.h>

#include "engine/api/result_codes.h"
#include "tests/support/disk_image.h"
#include "tests/support/faulty_disk.h"
#include "tests/support/record_snapshot.h"
#include "tests/support/scripted_ui.h"

namespace {

std::vector<std::string> Arguments(const std::string& image, const std::vector<std::string>& extra) {
  std::vector<std::string> args{image};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

}  // namespace

const char* FlushEndName(FlushEnd end) {
  switch (end) {
    case FlushEnd::OldClean: return "old clean";
    case FlushEnd::NewClean: return "new clean";
    case FlushEnd::MarkedFinished: return "marked and finished";
    case FlushEnd::MarkedUndone: return "marked and undone";
    case FlushEnd::Count: break;
  }
  return "?";
}

std::string FlushTally::Describe() const {
  std::string text = std::to_string(writes) + " writes, " + std::to_string(points) + " flush failures:";
  for (size_t e = 0; e < static_cast<size_t>(FlushEnd::Count); ++e) {
    // For example: "12 writes, 12 flush failures: 3 old clean, 9 new clean, 0 marked and finished,
    // 0 marked and undone".
    text += std::string(e == 0 ? " " : ", ") + std::to_string(ends[e]) + " " + FlushEndName(static_cast<FlushEnd>(e));
  }
  return text;
}

FlushTally ReplayFlushFailures(const std::string& original, const std::string& workDir, const FlushChange& change,
                               const FlushJudge& judge, CrashPointShard shard, const std::vector<std::string>& extraArgs) {
  FlushTally tally;
  const std::string image = workDir + "/flush.img";
  {
    CopyImage(original, image);
    ResetUi();
    WriteRecorder recorder;
    EngineSession engine(Arguments(image, extraArgs));
    EXPECT_EQ(engine.openCode(), kOk);
    // If the first open fails, no writes are counted and so no failure point runs.
    if (engine.openCode() != kOk) return tally;
    EXPECT_EQ(change(engine), kOk) << "the change without a fault";
    tally.writes = recorder.writes().size();
  }
  for (size_t k = 1; k <= tally.writes; ++k) {
    if (!shard.Holds(CrashPoint{k, 0, k - 1})) continue;
    SCOPED_TRACE(testing::Message() << "the flush of write " << k << " of " << tally.writes << " failing");
    ++tally.points;
    CopyImage(original, image);
    ResetUi();
    FlushPoint point{k, kOk};
    std::vector<std::string> records;
    {
      FaultyDisk faulty;
      EngineSession engine(Arguments(image, extraArgs));
      EXPECT_EQ(engine.openCode(), kOk);
      // A failed open still counts the point in points, but the point reaches no judge.
      if (engine.openCode() != kOk) continue;
      // Counting restarts after the open, so write k is the k-th write of the change itself and
      // matches the count from the first run.
      faulty.ClearCounts();
      faulty.plan().failingWrite = k;
      faulty.plan().failingWriteLands = true;
      faulty.plan().failingWriteCode = kWriteFault;
      point.code = change(engine);
      // Fewer writes would mean the armed failure never happened.
      EXPECT_GE(faulty.writeRequests(), k) << "the change made fewer writes than without the fault";
      records = TableSnapshot(engine.disk(0));
    }
    // The records the engine keeps after the failure are those the disk shows.
    const std::vector<std::string> rescan = RescanSnapshot(Arguments(image, extraArgs), nullptr, true);
    EXPECT_EQ(records, rescan) << SnapshotDifferences(rescan, records);
    const FlushEnd end = judge(image, point);
    // A judge answering Count adds the point to points but to no end.
    if (end != FlushEnd::Count) ++tally.ends[static_cast<size_t>(end)];
  }
  return tally;
}
