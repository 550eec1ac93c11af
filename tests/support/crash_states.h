// Judging a FAT volume left behind by an interrupted operation, at a crash point whose partition carries no
// in-progress mark.
//
// Clean as it stands: its FAT copies alike, fsck.fat -n finding nothing at all (no lost clusters, no wrong
// "..", no size that disagrees with the partition), and every file reading back as before, through mtools
// and through the in-process reader. Nothing that a repair would have to mend is accepted. Test-only.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "tests/support/verifier.h"

struct CrashVerdict {
  bool fatCopiesDiffer = false;
  bool read = true;        // fsck.fat and mtools read this state (else clean and complaints say nothing)
  bool clean = true;       // fsck.fat -n found nothing
  std::string complaints;  // what it found otherwise, one line each
  uint32_t lostClusters = 0;  // clusters in use in FAT copy 1 that no chain of the tree reaches
};

// Records gtest failures when the volume of count sectors (its partition's entry) is not clean.
CrashVerdict ExpectCleanAfterCrash(const std::string& image, uint32_t start, uint32_t count, const Manifest& before);

// A long replay runs as several tests, each replaying every crash point: shard `index` of `count` has the
// outside readers read its share of the metadata states.
struct ReplayShard {
  int index = 0;
  int count = 1;
};

// The same judgement over the crash points of one replay, at the cost of the outside readers only where
// they can find something new. At every crash point the in-process reader (fat_file_map.h) finds the FAT
// copies alike and no lost cluster, and reads every file with its content as before. fsck.fat and mtools
// judge each metadata state (the entry's size, boot sector, FAT copies, directories) once: a later crash
// point with the same state differs only in data sectors, whose contents the in-process reader has just
// compared. They judge again wherever the caller marks a phase boundary (in the first shard).
class CrashJudge {
 public:
  // The volume at sector start of the crash images; before the operation it lay at originalStart of
  // original (the same place unless the operation moves it).
  CrashJudge(const std::string& original, uint32_t start, ReplayShard shard = {});
  CrashJudge(const std::string& original, uint32_t originalStart, uint32_t start, ReplayShard shard = {});
  const Manifest& before() const { return before_; }
  // Records gtest failures when the volume of count sectors at the judge's start is not clean.
  CrashVerdict ExpectClean(const std::string& image, uint32_t count, bool boundary = false);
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
