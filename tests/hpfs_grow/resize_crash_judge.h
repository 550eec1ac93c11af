// The judge of an HPFS resize cut off after any of its writes. Every crash point must be one of:
//  - the old volume, clean (the engine's check finds nothing, no sector used that nothing owns), its table
//    entry of the old size and its volume agreeing with it;
//  - a partition marked 0x3C whose finish (a Yes to kvsorvt's offer) gives the old volume, clean as above
//    (a shrink's moves: the shrink undone), or exactly the volume the uninterrupted change made;
//  - the new volume, clean, its entry of the new size;
// each with every file and byte, the spare block's dirty flag as it was, the partition's type as it was,
// and in that order: no old volume once the new one was seen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/hpfs/hpfs_fixtures.h"
#include "tests/support/recording_disk.h"
#include "tests/support/second_cut.h"

// What a resize's tree holds, for the check to find at every crash point; also, when given, what more an
// unmarked crash point must show (a text of what is wrong, empty when nothing is).
struct ResizeTree {
  using Also = std::function<std::string(const HpfsDisk& at)>;
  ResizeTree(uint64_t files, uint64_t fileBytes, Also also = {}) : files(files), fileBytes(fileBytes), also(std::move(also)) {}
  uint64_t files;
  uint64_t fileBytes;
  Also also;
};

// The writes of change (which must answer 0) that reached the disk.
std::vector<RecordedWrite> RecordedResize(const std::function<int()>& change);

// How a crash point ended.
enum class CrashEnd { OldClean, MarkedToOld, MarkedToNew, NewClean, Count };

// Every crash point's end is told from its table entry and record alone; a shard judges its own points
// strictly, and fails those that do not end so.
struct ResizeCrashTally {
  size_t writes = 0, points = 0, judged = 0, failures = 0;
  size_t ends[static_cast<size_t>(CrashEnd::Count)] = {};
  size_t Of(CrashEnd e) const { return ends[static_cast<size_t>(e)]; }
  // "N writes, P points: a old clean, b marked then finished to old, ..."
  std::string Describe() const;
};

class ResizeCrashJudge {
 public:
  // disk's image is the volume before the change, its entry oldSects; the uninterrupted change gave an entry
  // of newSects and the partition's first roomSects sectors the digest newDigest (VolumeDigest).
  ResizeCrashJudge(const HpfsDisk& disk, uint32_t oldSects, uint32_t newSects, uint32_t roomSects,
                   std::string newDigest, ResizeTree tree, CrashPointShard shard = {});
  // Judges one crash point of the image (a copy of disk's image with some writes on it), which must come
  // in order: its end and the order of the ends at every point, the rest at the shard's own points; records
  // a test failure for every point that is none of the above (the first ten described).
  void Judge(const std::string& image, const CrashPoint& point);
  const ResizeCrashTally& tally() const { return tally_; }
  void SetWrites(size_t writes) { tally_.writes = writes; }

 private:
  void Fail(const CrashPoint& point, const std::string& what);
  // The engine's check of the image's volume (bytes: the image as the engine sees it): clean, every file,
  // entry and volume agreeing, the flag kept, and with also what the tree asks for more.
  std::string Unclean(const std::string& image, const ImageBytes& bytes, uint32_t sects, bool also) const;

  HpfsDisk disk_;
  uint32_t oldSects_, newSects_, roomSects_;
  std::string newDigest_;
  ResizeTree tree_;
  CrashPointShard shard_;
  uint8_t type_ = 0;
  uint8_t dirty_ = 0;
  bool newSeen_ = false;
  ResizeCrashTally tally_;
};

// Records the writes of change (which must answer 0) on disk, giving the partition newSects sectors, then
// judges every crash point of them, torn multi-sector writes included, from a copy of the disk as it was:
// the shard's points strictly, and that it judged all of them.
ResizeCrashTally ReplayResize(const TempDir& dir, const HpfsDisk& disk, uint32_t newSects, ResizeTree tree,
                              const std::function<int()>& change, CrashPointShard shard = {});
