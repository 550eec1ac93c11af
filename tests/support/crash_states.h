// Judging a FAT volume left behind by an interrupted operation, at one crash point.
//
// Whole: every FAT copy on its own gives a volume whose files all read back as before (mtools manifest),
// and fsck.fat finds either nothing or only what it can repair without losing a byte: clusters nothing
// references, a ".." that names the wrong parent. That is shown by letting fsck.fat -a repair a copy and
// checking that the repaired volume is clean and still holds every file (chains it recovered into
// FSCKnnnn.REC files aside). Test-only.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "tests/support/verifier.h"

struct CrashVerdict {
  bool fatCopiesDiffer = false;
  bool read = true;        // fsck.fat and mtools read this state (else clean and complaints say nothing)
  bool clean = true;       // fsck.fat -n found nothing, in every copy
  std::string complaints;  // what it found otherwise, one line each
  uint32_t lostClusters = 0;  // clusters in use in FAT copy 1 that no chain of the tree reaches
};

// Records gtest failures when the volume is not whole.
CrashVerdict ExpectWholeAfterCrash(const std::string& image, uint32_t start, uint32_t count, const Manifest& before);

// The manifest without the files fsck.fat recovers lost chains into.
Manifest WithoutRecoveredChains(const Manifest& m);

// A long replay runs as several tests, each replaying every crash point: shard `index` of `count` has the
// outside readers read its share of the metadata states.
struct ReplayShard {
  int index = 0;
  int count = 1;
};

// The same judgement over the crash points of one replay, at the cost of the outside readers only where
// they can find something new. At every crash point the in-process reader (fat_file_map.h) reads every
// file through each FAT copy and compares its content with before. fsck.fat and mtools judge each metadata
// state (boot sector, FAT copies, directories) once: a later crash point with the same state differs only
// in data sectors, whose contents the in-process reader has just compared. They judge again wherever the
// caller marks a phase boundary (in the first shard).
class CrashJudge {
 public:
  // The volume at sector start of original, the image before the operation.
  CrashJudge(const std::string& original, uint32_t start, ReplayShard shard = {});
  const Manifest& before() const { return before_; }
  // Records gtest failures when the volume of count sectors at the judge's start is not whole.
  CrashVerdict ExpectWhole(const std::string& image, uint32_t count, bool boundary = false);
  // Crash points judged so far, and how many of them the outside readers read.
  size_t points() const { return points_; }
  size_t outsideRuns() const { return outsideRuns_; }

 private:
  uint32_t start_;
  ReplayShard shard_;
  Manifest before_;
  std::map<std::string, std::string> beforeContents_;  // 8.3 path: size and content hash
  std::map<std::string, CrashVerdict> judged_;         // by the metadata of every FAT copy read
  size_t points_ = 0, outsideRuns_ = 0, states_ = 0;
};
