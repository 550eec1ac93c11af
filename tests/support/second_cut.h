// A second power loss while an interrupted change is being finished. The change is cut off at each of its
// writes (the first loss); where that leaves a marked partition, a fresh engine's finish of it is recorded
// and cut off in its turn at each of its own writes (the second loss). Every state the second loss leaves
// must end as the whole finish ends: either a partition is still marked and the next start finishes it to
// that same disk, or nothing is marked and the disk is that one already. What "the same disk" means the
// caller's reader says: a text that two disks share exactly when the readers see them alike (the table and
// every volume with every file). A state in between, such as an entry that spans more or less than its
// volume, or a change left half made that nothing offers to finish, fails. Test-only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/raw_table.h"
#include "tests/support/recording_disk.h"

// The disk an image holds, as the readers see it.
using DiskReader = std::function<std::string(const std::string& image)>;

struct SecondCutOptions {
  // What the engine is opened with after the image (/IPE ...).
  std::vector<std::string> engineArgs;
  // The first cuts whose marked state is finished and cut: those the test is about (a window of one kind).
  // Unset: every one.
  std::function<bool(const std::string& image)> select;
};

struct SecondCutTally {
  size_t marked = 0;           // marked states the change's cuts left (of those selected)
  size_t finishWrites = 0;     // the most writes one finish made
  size_t secondCuts = 0;       // states the finishes' cuts left
  size_t refinished = 0;       // of them still marked, finished by the next start
  size_t alreadyFinished = 0;  // of them unmarked, the finished disk already
  // "N marked cuts, finishes of up to W writes, K finish cuts: a finished by the next start, b finished as
  // they stood"
  std::string Describe() const;
};

// Replays every prefix of writes (the change's, from original, the disk before them); each selected marked
// state is finished by a fresh engine, the user answering Yes, and that finish cut at each of its writes, from
// none of them to all but the last. A marked first cut the engine does not finish, and a second cut that
// does not end as the whole finish ends, are test failures; after one, each first cut stops at its first
// second cut.
SecondCutTally CutEveryFinish(const std::string& original, const std::vector<RecordedWrite>& writes,
                              const DiskReader& read, const SecondCutOptions& options = {});

// count bytes of an image from offset, as some view of it holds them (the file, or ScratchWrites over it).
using ImageBytes = std::function<std::vector<uint8_t>(uint64_t offset, uint64_t count)>;

// Which window a marked state is in: the operation (kFinish*) of the finish record in the last sector of the
// first primary entry of the in-progress type; 0 when no primary entry is marked or that sector holds no
// finish record (a conversion's own KV sector embeds its record elsewhere).
uint32_t MarkedOperation(const ImageBytes& bytes);
uint32_t MarkedOperation(const std::string& image);

// The readers' view of a FAT volume at sector start: the in-process reading of its boot sector, FATs and
// directories (fat_file_map.h), and every file's path and content.
std::string FatVolumeState(const std::string& image, uint64_t start);

// A disk of primary and logical partitions: the table sfdisk reads, and every volume it lists (the extended
// partition's entry aside) by its type: a FAT volume as FatVolumeState reads it, an HPFS one by the engine's
// check (its code and counts, the engine opened with engineArgs) and by a reader of its own (hpfs_files.h),
// any other partition by every sector. sfdisk reads each distinct table once.
class DiskState {
 public:
  explicit DiskState(std::vector<std::string> engineArgs = {}) : engineArgs_(std::move(engineArgs)) {}
  std::string operator()(const std::string& image);

 private:
  std::string HpfsVolume(const std::string& image, uint64_t start);
  std::vector<std::string> engineArgs_;
  SfdiskDumps dumps_;
};
