// A change made again and again on fresh copies of a disk, each time with another of its writes failing its
// flush: the k-th write lands and then answers an error, as a disk answers whose cache could not be made
// durable. Whatever the engine then does (undo, leave the partition marked, go on), its records must show
// what a fresh scan of the disk shows, and the caller judges the disk as the next start meets it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/api/records.h"
#include "tests/support/engine_session.h"
#include "tests/support/recording_disk.h"

// How a disk ended after a failed flush, as the next start left it.
enum class FlushEnd { OldClean, NewClean, MarkedFinished, MarkedUndone, Count };
const char* FlushEndName(FlushEnd end);

struct FlushTally {
  size_t writes = 0, points = 0;
  size_t ends[static_cast<size_t>(FlushEnd::Count)] = {};
  size_t Of(FlushEnd e) const { return ends[static_cast<size_t>(e)]; }
  // "N writes, P points: a old clean, b new clean, ..."
  std::string Describe() const;
};

struct FlushPoint {
  size_t write = 0;  // 1-based: the write whose flush failed
  int code = 0;      // what the change answered
};

// The change on the disk of an engine opened on a copy of the disk; answers its code.
using FlushChange = std::function<int(EngineSession& engine)>;
// Judges the copy after the change (the engine closed): answers how it ended.
using FlushJudge = std::function<FlushEnd(const std::string& image, const FlushPoint& point)>;

// Counts the writes of change on a copy of original (it must answer 0 there), then for each of them that
// shard holds: a fresh copy, the change with that write failing its flush (code 49), the engine's records
// of disk 0 compared with a fresh scan's (the table edits' part, TableSnapshot), and judge. The copies are
// workDir/flush.img; extraArgs follow the image on the engine's command line.
FlushTally ReplayFlushFailures(const std::string& original, const std::string& workDir, const FlushChange& change,
                               const FlushJudge& judge, CrashPointShard shard = {},
                               const std::vector<std::string>& extraArgs = {});
