/*
 * Judges a disk image against the disk a layout change began on and the image the uninterrupted
 * change left, caching the outside readers' results. Judge classifies the table through TableOf,
 * cached by TableChainDigest, then pairs each non-extended entry, in start order, with the
 * expected volume of the same index. A volume at its old place with no written sector reuses the
 * faults found for it at construction; any other goes through VolumeFaults to FatFaults, cached by
 * a key of the in-process reading, or to HpfsFaults, which runs every time. The constructor must
 * have oldTable_ and newTable_ filled before TableOf first runs, since Which compares against
 * them.
 */
#include "tests/finish_layouts/disk_judge.h"

#include <algorithm>
#include <iterator>

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "tests/support/hpfs_files.h"
#include "tests/support/engine_session.h"
#include "tests/support/fat_file_map.h"
#include "tests/support/raw_table.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/verifier.h"

namespace {

// The MBR extended-partition types 0x05, 0x0F and 0x85.
bool IsExtended(uint8_t type) { return type == 0x05 || type == 0x0F || type == 0x85; }
bool IsFat(uint8_t type) {
  // The FAT types, their hidden variants 0x11, 0x14 and 0x16 included.
  return type == 0x01 || type == 0x04 || type == 0x06 || type == 0x0E || type == 0x11 || type == 0x14 || type == 0x16;
}
// HPFS type 0x07 and its hidden variant 0x17.
bool IsHpfs(uint8_t type) { return type == 0x07 || type == 0x17; }

bool SameEntry(const DumpEntry& x, const DumpEntry& y) {
  // Only these five fields decide whether two entries are the same.
  return x.number == y.number && x.start == y.start && x.size == y.size && x.type == y.type && x.bootable == y.bootable;
}

bool SameEntries(const std::vector<DumpEntry>& a, const std::vector<DumpEntry>& b) {
  // The four-iterator form also answers false when the lengths differ.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), SameEntry);
}

// The table before, but for the extended partition's entry, which is the one after.
bool ExtendedStartMovedAlone(const std::vector<DumpEntry>& dump, const std::vector<DumpEntry>& before,
                             const std::vector<DumpEntry>& after) {
  if (dump.size() != before.size()) return false;
  bool moved = false;
  for (size_t i = 0; i < dump.size(); ++i) {
    if (SameEntry(dump[i], before[i])) continue;
    // Any entry that differs from the old table must be an extended one, found as is in the new
    // table; with no difference at all this answers false, a case Which has already caught as Old.
    if (!IsExtended(dump[i].type)) return false;
    moved = std::any_of(after.begin(), after.end(), [&](const DumpEntry& e) { return SameEntry(e, dump[i]); });
  }
  return moved;
}

TableIs Which(const std::vector<DumpEntry>& dump, const std::vector<DumpEntry>& before,
              const std::vector<DumpEntry>& after) {
  // Old is tested before New, so a change that leaves the table as it was reads as Old.
  if (SameEntries(dump, before)) return TableIs::Old;
  if (SameEntries(dump, after)) return TableIs::New;
  return ExtendedStartMovedAlone(dump, before, after) ? TableIs::Between : TableIs::Other;
}

std::string Where(const DumpEntry& e) { return "the volume at " + std::to_string(e.start) + ": "; }

// The volume's size as its boot sector gives it.
uint32_t FatVolumeSects(const std::string& image, uint64_t start) {
  const std::vector<uint8_t> b = ReadBytes(image, start * 512, 512);
  const uint32_t small = b[0x13] | b[0x14] << 8;
  // The 16-bit total-sector field at 0x13 is used unless it is 0, in which case the 32-bit field
  // at 0x20 is: 0 there with bytes 00 00 01 00 at 0x20 gives 65536.
  return small != 0 ? small : (b[0x20] | b[0x21] << 8 | b[0x22] << 16 | static_cast<uint32_t>(b[0x23]) << 24);
}

}  // namespace

void WrittenSectors::Add(uint64_t first, uint64_t count) {
  uint64_t end = first + count;
  // Every range that meets [first, end) or touches it joins it.
  auto it = ranges_.upper_bound(first);
  if (it != ranges_.begin() && std::prev(it)->second >= first) --it;
  // Absorbs each range starting at or before the new end: with [100,110) and [120,130), Add(105,
  // 20) starts at 100, takes 110 then 130, and stores [100,130).
  while (it != ranges_.end() && it->first <= end) {
    first = std::min(first, it->first);
    end = std::max(end, it->second);
    it = ranges_.erase(it);
  }
  ranges_[first] = end;
}

bool WrittenSectors::Touch(uint64_t first, uint64_t end) const {
  // The range before the first one starting at or after end is the only one that can overlap,
  // since ranges are sorted and apart; it touches when its end passes first, so [90,95) touches
  // [94,95) but not [95,100).
  auto it = ranges_.lower_bound(end);
  return it != ranges_.begin() && std::prev(it)->second > first;
}

DiskJudge::DiskJudge(const LayoutDisk& before, const std::string& after, std::vector<std::string> engineArgs)
    : before_(before),
      engineArgs_(std::move(engineArgs)),
      oldTable_(SfdiskDump(before.image)),
      newTable_(SfdiskDump(after)) {
  const Table& table = TableOf(before.image);
  // Bounded by both sizes; Judge checks i against beforeVolumes_' size before reusing an entry.
  for (size_t i = 0; i < table.volumes.size() && i < before.volumes.size(); ++i) {
    beforeVolumes_.push_back(VolumeFaults(before.image, table.volumes[i], before.volumes[i]));
  }
  const WrittenSectors none;
  // With nothing written, every volume at its old place reuses the faults just computed, so the
  // volumes are not read a second time.
  beforeVerdict_ = Judge(before.image, &none);
}

const DiskJudge::Table& DiskJudge::TableOf(const std::string& image) {
  // Images with the same digest share one Table, the sfdisk -V report included.
  const std::string key = TableChainDigest(image);
  auto found = tables_.find(key);
  if (found != tables_.end()) return found->second;
  Table t;
  const std::vector<DumpEntry> dump = SfdiskDump(image);
  for (const DumpEntry& e : dump) {
    if (!IsExtended(e.type)) t.volumes.push_back(e);
  }
  // Sorted by start so that Judge's index pairs each entry with the same index of before_.volumes.
  std::sort(t.volumes.begin(), t.volumes.end(),
            [](const DumpEntry& a, const DumpEntry& b) { return a.start < b.start; });
  const std::string report = RunShell("sfdisk -V " + Quote(image) + " 2>&1");
  // Any report without that line is a fault, and the whole report is kept.
  if (report.find("No errors detected.") == std::string::npos) t.faults += "sfdisk -V: " + report;
  t.is = Which(dump, oldTable_, newTable_);
  if (t.is == TableIs::Other) {
    t.faults += "the table is neither the one before the change nor the one after it:\n" + SfdiskTable(image);
  }
  // The returned reference stays valid because std::map never moves its nodes.
  return tables_.emplace(key, std::move(t)).first->second;
}

std::string DiskJudge::FatFaults(const std::string& image, const DumpEntry& entry, const LayoutVolume& expected) {
  const FatReading reading = ReadFatVolume(image, entry.start);
  if (!reading.read) return Where(entry) + "no FAT volume to read\n";
  // Two crash states with the same size, metadata, FAT agreement, lost count and file contents
  // share one run of fsck.fat and mtools.
  std::string key = std::to_string(entry.size) + " " + reading.metadataDigest +
                    (reading.fatCopiesDiffer ? " differ " : " ") + std::to_string(reading.lostClusters);
  for (const FileSectors& f : reading.files) key += " " + f.path + "=" + HashOfSectors(image, f);
  auto found = volumes_.find(key);
  if (found != volumes_.end()) return found->second;
  std::string faults;
  const uint32_t sects = FatVolumeSects(image, entry.start);
  // A boot sector claiming more sectors than the entry skips the other checks and caches this
  // fault alone.
  if (sects > entry.size) {
    // Cut to its entry, the volume is no whole volume for fsck.fat.
    faults += Where(entry) + "a volume of " + std::to_string(sects) + " sectors in an entry of " +
              std::to_string(entry.size) + "\n";
    volumes_.emplace(key, faults);
    return faults;
  }
  if (reading.fatCopiesDiffer) faults += Where(entry) + "its FAT copies differ\n";
  if (reading.lostClusters != 0) faults += Where(entry) + std::to_string(reading.lostClusters) + " lost clusters\n";
  const FsckReport fsck = FsckFat(image, static_cast<uint32_t>(entry.start), static_cast<uint32_t>(entry.size));
  if (fsck.status != 0) faults += Where(entry) + "fsck.fat -n: " + fsck.output;
  // The files mtools reads now must match those read when the disk was made.
  const std::string files = ManifestDifferences(expected.files, ReadManifest(image, entry.start));
  if (!files.empty()) faults += Where(entry) + "its files read back differently:\n" + files;
  volumes_.emplace(key, faults);
  return faults;
}

std::string DiskJudge::HpfsFaults(const std::string& image, const DumpEntry& entry, const LayoutVolume& expected) {
  std::string faults;
  const HpfsListing listing = ReadHpfsListing(image, entry.start);
  const std::string files = ListingDifferences(expected.files, listing);
  if (!files.empty()) faults += Where(entry) + "its files read back differently:\n" + files;
  // The volume ends on a multiple of four sectors, the conversion's below the partition's last sector.
  if (listing.sectors > entry.size || listing.sectors + 4 < entry.size) {
    faults += Where(entry) + "a volume of " + std::to_string(listing.sectors) + " sectors in an entry of " +
              std::to_string(entry.size) + "\n";
  }
  // Cleared first so that sawHpfsCheck and hpfsCheck reflect only this check.
  ResetUi();
  std::vector<std::string> args{image};
  args.insert(args.end(), engineArgs_.begin(), engineArgs_.end());
  EngineSession engine(args);
  pi* p = engine.at(0, static_cast<uint32_t>(entry.start), kKindHpfs);
  if (p == nullptr) return faults + Where(entry) + "the engine lists no HPFS volume there\n";
  const int rc = enCheck(p);
  // A zero answer still fails when the check never reported to the UI.
  if (rc != kOk || !TheUi().sawHpfsCheck) {
    faults += Where(entry) + "the engine's HPFS check answers " + std::to_string(rc) + "\n";
  } else if (TheUi().hpfsCheck.Files != CountFiles(expected.files)) {
    faults += Where(entry) + "the engine's HPFS check counts " + std::to_string(TheUi().hpfsCheck.Files) + " files\n";
  }
  return faults;
}

std::string DiskJudge::VolumeFaults(const std::string& image, const DumpEntry& e, const LayoutVolume& expected) {
  if (IsFat(e.type)) return FatFaults(image, e, expected);
  if (IsHpfs(e.type)) return HpfsFaults(image, e, expected);
  // An entry neither FAT nor HPFS is itself a fault.
  return Where(e) + "an entry of type " + std::to_string(e.type) + "\n";
}

DiskVerdict DiskJudge::Judge(const std::string& image, const WrittenSectors* written) {
  DiskVerdict verdict;
  const Table& table = TableOf(image);
  verdict.table = table.is;
  verdict.faults = table.faults;
  // With a different count the index pairing would mismatch, so no volume is judged.
  if (table.volumes.size() != before_.volumes.size()) {
    verdict.faults += "the table lists " + std::to_string(table.volumes.size()) + " volumes, not " +
                      std::to_string(before_.volumes.size()) + "\n";
    return verdict;
  }
  for (size_t i = 0; i < table.volumes.size(); ++i) {
    const DumpEntry& e = table.volumes[i];
    const Place& was = before_.volumes[i].place;
    // With written null every volume is read; reuse needs the old start and size and no written
    // sector inside the entry.
    const bool asBefore = written != nullptr && i < beforeVolumes_.size() && e.start == was.start &&
                          e.size == was.size && !written->Touch(e.start, e.start + e.size);
    verdict.faults += asBefore ? beforeVolumes_[i] : VolumeFaults(image, e, before_.volumes[i]);
  }
  return verdict;
}
