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
  static const std::regex noise(R"(^(fsck\.fat \d.*|Leaving filesystem unchanged\.|.*: \d+ files, \d+/\d+ clusters|)$)");
  std::istringstream lines(output);
  std::string line, out;
  while (std::getline(lines, line)) {
    if (!std::regex_match(line, noise)) out += line + "\n";
  }
  return out;
}

// The volume file with FAT copy `from` written over every other copy.
void UseFatCopy(const std::string& volume, uint32_t from) {
  FatDisk disk{volume, 0, 0};
  const RawFatLayout l = ReadRawLayout(disk);
  const std::vector<uint8_t> fat = ReadBytes(volume, l.FatOffset(from), uint64_t{l.sectorsPerFat} * l.bytesPerSector);
  for (uint32_t k = 0; k < l.fats; ++k) {
    if (k != from) WriteBytes(volume, l.FatOffset(k), fat);
  }
}

// Every file of a reading by its 8.3 path, with its size and the hash of its content as the image holds it.
std::map<std::string, std::string> ContentsOf(const std::string& image, const FatReading& reading) {
  std::map<std::string, std::string> out;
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
  for (const auto& [path, is] : now) {
    if (before.count(path) == 0) out += "new: " + path + "\n";
  }
  return out;
}

bool FatCopiesDiffer(const std::string& volume) {
  FatDisk disk{volume, 0, 0};
  const RawFatLayout l = ReadRawLayout(disk);
  const uint64_t bytes = uint64_t{l.sectorsPerFat} * l.bytesPerSector;
  const std::vector<uint8_t> first = ReadBytes(volume, l.FatOffset(0), bytes);
  for (uint32_t k = 1; k < l.fats; ++k) {
    if (ReadBytes(volume, l.FatOffset(k), bytes) != first) return true;
  }
  return false;
}

}  // namespace

Manifest WithoutRecoveredChains(const Manifest& m) {
  static const std::regex recovered(R"(^/FSCK\d{4}\.REC$)");
  Manifest out = m;
  out.entries.clear();
  for (const ManifestEntry& e : m.entries) {
    if (!std::regex_match(e.path, recovered)) out.entries.push_back(e);
  }
  return out;
}

CrashVerdict ExpectWholeAfterCrash(const std::string& image, uint32_t start, uint32_t count, const Manifest& before) {
  CrashVerdict verdict;
  TempDir scratch;
  const std::string volume = scratch.File("volume.img");
  ExtractVolume(FatDisk{image, start, count}, volume);
  const uint32_t fats = ReadRawLayout(FatDisk{volume, 0, 0}).fats;
  verdict.fatCopiesDiffer = FatCopiesDiffer(volume);
  const uint32_t copies = verdict.fatCopiesDiffer ? fats : 1;
  for (uint32_t copy = 0; copy < copies; ++copy) {
    SCOPED_TRACE(testing::Message() << "with FAT copy " << copy + 1 << " in every place");
    const std::string variant = scratch.File("copy" + std::to_string(copy) + ".img");
    CopyImage(volume, variant);
    if (verdict.fatCopiesDiffer) UseFatCopy(variant, copy);
    int status = -1;
    const std::string report = RunShell("fsck.fat -n " + Quote(variant) + " 2>&1", &status);
    const std::string as = ManifestDifferences(before, ReadManifest(variant, 0));
    EXPECT_TRUE(as.empty()) << "files read back differently:\n" << as << "fsck.fat -n said:\n" << report;
    if (status == 0) continue;
    verdict.clean = false;
    verdict.complaints += Findings(report);
    // What fsck.fat finds must be repairable without losing anything.
    int repairStatus = -1;
    const std::string repair = RunShell("fsck.fat -a " + Quote(variant) + " 2>&1", &repairStatus);
    const std::string after = RunShell("fsck.fat -n " + Quote(variant) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << "still not clean after fsck.fat -a:\n" << repair << after;
    const std::string repaired = ManifestDifferences(before, WithoutRecoveredChains(ReadManifest(variant, 0)));
    EXPECT_TRUE(repaired.empty()) << "fsck.fat -a lost data:\n" << repaired << "it did:\n" << repair;
  }
  return verdict;
}

CrashJudge::CrashJudge(const std::string& original, uint32_t start, ReplayShard shard)
    : start_(start),
      shard_(shard),
      before_(ReadManifest(original, start)),
      beforeContents_(ContentsOf(original, ReadFatVolume(original, start))) {}

CrashVerdict CrashJudge::ExpectWhole(const std::string& image, uint32_t count, bool boundary) {
  ++points_;
  const FatReading first = ReadFatVolume(image, start_);
  const uint32_t copies = first.fatCopiesDiffer ? first.fats : 1;
  std::string state = std::to_string(count);
  for (uint32_t copy = 0; copy < copies; ++copy) {
    SCOPED_TRACE(testing::Message() << "read in process through FAT copy " << copy + 1);
    const FatReading reading = copy == 0 ? first : ReadFatVolume(image, start_, copy);
    const std::string differences = ContentDifferences(beforeContents_, ContentsOf(image, reading));
    EXPECT_TRUE(differences.empty()) << "files read back differently:\n" << differences;
    state += " " + reading.metadataDigest;
  }
  auto known = judged_.find(state);
  const bool firstShard = shard_.index == 0;
  const bool mine = known == judged_.end() && static_cast<int>(states_++ % shard_.count) == shard_.index;
  if (!mine && !(boundary && firstShard)) {
    CrashVerdict verdict;
    verdict.read = false;
    if (known != judged_.end()) {
      verdict = known->second;
    } else {
      judged_[state] = verdict;
    }
    verdict.fatCopiesDiffer = first.fatCopiesDiffer;
    verdict.lostClusters = first.lostClusters;
    return verdict;
  }
  ++outsideRuns_;
  CrashVerdict verdict = ExpectWholeAfterCrash(image, start_, count, before_);
  EXPECT_EQ(verdict.fatCopiesDiffer, first.fatCopiesDiffer) << "the in-process reader saw other FAT copies";
  verdict.lostClusters = first.lostClusters;
  judged_[state] = verdict;
  return verdict;
}
