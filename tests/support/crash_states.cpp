/*
 * Judges the FAT volume in a crash image. ExpectCleanAfterCrash extracts the volume to a scratch
 * file, compares its FAT copies, runs fsck.fat -n and compares the manifest read back. CrashJudge
 * reads the manifest and per-file content hashes of the original once. At every crash point it
 * runs the in-process reader, then keys the point by entry size plus metadata digest. Only states
 * new to its shard, or phase boundaries in shard 0, go through ExpectCleanAfterCrash. Its judged_
 * map and states_ counter persist across calls, so which points reach the outside readers depends
 * on the order of calls.
 */
#include "tests/support/crash_states.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "tests/support/disk_image.h"
#include "tests/support/fat_file_map.h"
#include "tests/support/raw_fat.h"

namespace {

// The lines of fsck.fat's report that say what it found.
std::string Findings(const std::string& output) {
  // Drops fsck.fat's version banner, its read-only notice, its files and clusters summary and
  // empty lines, so only real findings remain.
  static const std::regex noise(R"(^(fsck\.fat \d.*|Leaving filesystem unchanged\.|.*: \d+ files, \d+/\d+ clusters|)$)");
  std::istringstream lines(output);
  std::string line, out;
  while (std::getline(lines, line)) {
    if (!std::regex_match(line, noise)) out += line + "\n";
  }
  return out;
}

// Every file of a reading by its 8.3 path, with its size and the hash of its content as the image holds it.
std::map<std::string, std::string> ContentsOf(const std::string& image, const FatReading& reading) {
  std::map<std::string, std::string> out;
  // The value joins size and hash, so a change in either one makes the entry differ.
  for (const FileSectors& f : reading.files) out[f.path] = std::to_string(f.size) + " " + HashOfSectors(image, f);
  return out;
}

std::string ContentDifferences(const std::map<std::string, std::string>& before,
                               const std::map<std::string, std::string>& now) {
  std::string out;
  for (const auto& [path, was] : before) {
    auto found = now.find(path);
    if (found == now.end()) {
      out += "missing: " + path + "\n";
    } else if (found->second != was) {
      out += path + ": size and content '" + was + "' became '" + found->second + "'\n";
    }
  }
  // A second pass is needed because the first loop only walks paths that existed before.
  for (const auto& [path, is] : now) {
    if (before.count(path) == 0) out += "new: " + path + "\n";
  }
  return out;
}

bool FatCopiesDiffer(const std::string& volume) {
  // The extracted file holds only the volume, so it starts at sector 0.
  FatDisk disk{volume, 0, 0};
  const RawFatLayout l = ReadRawLayout(disk);
  // Length of one FAT copy, widened to 64 bits before multiplying.
  const uint64_t bytes = uint64_t{l.sectorsPerFat} * l.bytesPerSector;
  const std::vector<uint8_t> first = ReadBytes(volume, l.FatOffset(0), bytes);
  // Every further copy is compared with copy 0; one mismatch is enough.
  for (uint32_t k = 1; k < l.fats; ++k) {
    if (ReadBytes(volume, l.FatOffset(k), bytes) != first) return true;
  }
  return false;
}

}  // namespace

CrashVerdict ExpectCleanAfterCrash(const std::string& image, uint32_t start, uint32_t count, const Manifest& before) {
  CrashVerdict verdict;
  TempDir scratch;
  const std::string volume = scratch.File("volume.img");
  ExtractVolume(FatDisk{image, start, count}, volume);
  verdict.fatCopiesDiffer = FatCopiesDiffer(volume);
  EXPECT_FALSE(verdict.fatCopiesDiffer) << "the FAT copies differ";
  // Stays -1 if the shell's exit could not be read; passing a status pointer keeps RunShell from
  // recording a failure itself.
  int status = -1;
  const std::string report = RunShell("fsck.fat -n " + Quote(volume) + " 2>&1", &status);
  const std::string as = ManifestDifferences(before, ReadManifest(volume, 0));
  EXPECT_TRUE(as.empty()) << "files read back differently:\n" << as << "fsck.fat -n said:\n" << report;
  // Only a nonzero exit fills complaints, so a clean verdict carries no text.
  if (status != 0) {
    verdict.clean = false;
    verdict.complaints = Findings(report);
  }
  EXPECT_EQ(status, 0) << "fsck.fat -n:\n" << report;
  return verdict;
}

CrashJudge::CrashJudge(const std::string& original, uint32_t start, ReplayShard shard)
    : CrashJudge(original, start, start, shard) {}

// The original is read once here; every later ExpectClean compares against these two snapshots.
CrashJudge::CrashJudge(const std::string& original, uint32_t originalStart, uint32_t start, ReplayShard shard)
    : start_(start),
      shard_(shard),
      before_(ReadManifest(original, originalStart)),
      beforeContents_(ContentsOf(original, ReadFatVolume(original, originalStart))) {}

CrashVerdict CrashJudge::ExpectClean(const std::string& image, uint32_t count, bool boundary) {
  ++points_;
  const FatReading reading = ReadFatVolume(image, start_);
  EXPECT_TRUE(reading.read) << "the volume could not be read";
  EXPECT_FALSE(reading.fatCopiesDiffer) << "the FAT copies differ";
  EXPECT_EQ(reading.lostClusters, 0u) << "clusters in use that no file or directory reaches";
  const std::string differences = ContentDifferences(beforeContents_, ContentsOf(image, reading));
  EXPECT_TRUE(differences.empty()) << "files read back differently:\n" << differences;
  // The entry's sector count is part of the key, so the same metadata under a different partition
  // size counts as a new state.
  const std::string state = std::to_string(count) + " " + reading.metadataDigest;
  auto known = judged_.find(state);
  const bool firstShard = shard_.index == 0;
  // The counter only advances for unseen states, dealing them round-robin: with count 3 and index
  // 1, new states 1, 4, 7 and so on are this shard's.
  const bool mine = known == judged_.end() && static_cast<int>(states_++ % shard_.count) == shard_.index;
  // A phase boundary in the first shard forces an outside run even for a state already judged.
  if (!mine && !(boundary && firstShard)) {
    CrashVerdict verdict;
    verdict.read = false;
    // A known state reuses its earlier verdict. An unseen state owned by another shard is recorded
    // unread, so a repeat of it does not advance states_ again.
    if (known != judged_.end()) {
      verdict = known->second;
      verdict.read = false;
    } else {
      judged_[state] = verdict;
    }
    verdict.fatCopiesDiffer = reading.fatCopiesDiffer;
    verdict.lostClusters = reading.lostClusters;
    return verdict;
  }
  ++outsideRuns_;
  CrashVerdict verdict = ExpectCleanAfterCrash(image, start_, count, before_);
  // ExpectCleanAfterCrash never sets lostClusters, so the in-process count is copied in before the
  // verdict is stored for reuse.
  verdict.lostClusters = reading.lostClusters;
  judged_[state] = verdict;
  return verdict;
}
