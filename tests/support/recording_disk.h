// A recording disk: logs every write the engine makes, in order, with its bytes; and the crash-point replay
// that applies each prefix of those writes to a copy of the image as it was before the operation.
//
// A disk write answers only once its sectors are on stable storage, so each write is a barrier of its
// own: after a crash the disk holds exactly some prefix of the writes (with tornWrites, also a prefix plus
// the first part of the next multi-sector write).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/device_wrapping.h"
#include "tests/support/disk_image.h"

struct RecordedWrite {
  int disk = 0;
  uint32_t first = 0;  // absolute sector
  uint32_t count = 0;
  int result = 0;      // what the device below answered; only writes answered 0 reached the disk
  std::vector<uint8_t> bytes;
};

// Records the writes to every disk the engine opens while the object lives.
class WriteRecorder {
 public:
  WriteRecorder();
  const std::vector<RecordedWrite>& writes() const { return *log_; }
  // The writes that reached disk n, in order.
  std::vector<RecordedWrite> landed(int disk = 0) const;
  void Clear() { log_->clear(); }

 private:
  std::shared_ptr<std::vector<RecordedWrite>> log_;
  ScopedDeviceWrapper installed_;
};

// While alive, the writes the engine makes to the disks it opens land in memory and never in the image
// files, and its reads see them: a crash point can be finished and judged on the replay's own image, then
// forgotten, without a copy of the image and without a flush per write.
class ScratchWrites {
 public:
  ScratchWrites();
  // count bytes from offset of image, disk n of the engine, as the engine now sees them.
  std::vector<uint8_t> Read(const std::string& image, int disk, uint64_t offset, uint64_t count) const;

 private:
  using Sectors = std::map<std::pair<int, uint32_t>, std::array<uint8_t, 512>>;
  std::shared_ptr<Sectors> sectors_;
  ScopedDeviceWrapper installed_;
};

struct CrashPoint {
  size_t writesApplied = 0;  // the first writesApplied writes are on the disk
  uint32_t tornSectors = 0;  // and this many leading sectors of the next one (0: none of it)
  size_t ordinal = 0;        // its place in the replay's order, from 0
};

// A long replay split over several tests, each recording the same operation: shard index of count judges
// the crash points whose ordinal is index modulo count, so that every point is judged by exactly one.
struct CrashPointShard {
  size_t index = 0;
  size_t count = 1;
  bool Holds(const CrashPoint& point) const { return point.ordinal % count == index; }
  // How many of a replay's crash points the shard holds.
  size_t Share(size_t points) const { return points / count + (index < points % count ? 1 : 0); }
  // "2of3" (from 1), for a test's name.
  std::string Name() const { return std::to_string(index + 1) + "of" + std::to_string(count); }
};

inline void PrintTo(const CrashPointShard& shard, std::ostream* os) { *os << shard.Name(); }

// All count shards of a replay, for a parameterised test: none left out.
std::vector<CrashPointShard> CrashPointShards(size_t count);

struct ReplayOptions {
  // Also crash in the middle of each multi-sector write, with its first half on the disk.
  bool tornWrites = false;
};

// Copies original (the image before the operation) and hands the check a copy for every crash point in
// order: none of the writes, the first, the first two, ..., all of them. The check must only read the
// image it is given. Answers the number of crash points checked.
size_t ReplayCrashPoints(const std::string& original, const std::vector<RecordedWrite>& writes,
                         const std::function<void(const std::string& image, const CrashPoint& point)>& check,
                         const ReplayOptions& options = {});

// Applies a write to an image file (sectors count from the image's start).
void ApplyWrite(const std::string& image, const RecordedWrite& write, uint32_t sectors);
