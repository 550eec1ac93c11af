// A conversion interrupted at every write, and cancelled at every progress report. Every crash point before
// the window (the vacating's copies of clusters, the new structures in free sectors, the journal) is the
// FAT volume in its own type, clean as it stands (crash_states.h). In the window, each crash point must
// be, in this order:
//  (a) the FAT volume, whole: the old type (or 0x3C with the KV sector in state 1, 2), fsck.fat clean and
//      every file as before;
//  (b) the boot area being replaced (KV state 0, 2): every file's data still in its sectors, and the KV
//      sector naming intact copies of the new super and spare block;
//  (c) the HPFS volume (KV state 0, 1 or no KV sector): the engine's HPFS check answers 0.
// Wherever the partition carries the type 0x3C, the engine asked to finish the interrupted conversion
// makes exactly the disk the uninterrupted conversion made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "engine/hpfs/hpfs_checksum.h"
#include "tests/convert/convert_fixtures.h"
#include "tests/support/crash_states.h"
#include "tests/support/engine_session.h"
#include "tests/support/fat_file_map.h"
#include "tests/support/fat_fixtures.h"
#include "tests/support/fat_oracles.h"
#include "tests/support/faulty_disk.h"
#include "tests/support/raw_fat.h"
#include "tests/support/recording_disk.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/sha256.h"

namespace {

// Where the KV sector carries the conversion's finish record, and the record's journal field.
constexpr size_t kRecordAt = 0x100, kRecordJournalFirst = 0x24;

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint8_t PartitionType(const std::string& image) { return ReadBytes(image, 446 + 4, 1)[0]; }
uint32_t PartitionSize(const std::string& image) { return Le32(ReadBytes(image, 446 + 12, 4), 0); }

struct Kv {
  bool present = false;
  uint16_t bootAreaIntact = 0, hpfsState = 0;
  uint32_t superCopy = 0, spareCopy = 0;
};
Kv ReadKv(const std::string& image, const FatDisk& d) {
  const std::vector<uint8_t> s = ReadBytes(image, (uint64_t{d.start} + d.count - 1) * 512, 512);
  Kv kv;
  if (Le32(s, 0) != kKvSignature) return kv;
  kv.present = true;
  kv.bootAreaIntact = static_cast<uint16_t>(s[8] | s[9] << 8);
  kv.hpfsState = static_cast<uint16_t>(s[10] | s[11] << 8);
  kv.superCopy = Le32(s, 0x18);
  kv.spareCopy = Le32(s, 0x1C);
  return kv;
}

// The copies the KV sector names: the super and spare block signatures, and the checksum of the super
// block the spare block keeps.
void ExpectWaitingCopies(const std::string& image, const FatDisk& d, const Kv& kv) {
  const std::vector<uint8_t> super = ReadBytes(image, (uint64_t{d.start} + kv.superCopy) * 512, 512);
  const std::vector<uint8_t> spare = ReadBytes(image, (uint64_t{d.start} + kv.spareCopy) * 512, 512);
  EXPECT_EQ(Le32(super, 0), 0xF995E849u);
  EXPECT_EQ(Le32(spare, 0), 0xF9911849u);
  EXPECT_EQ(Le32(spare, 0x28), HpfsChecksum(super.data(), 512));
  EXPECT_NE(Le32(spare, 0x0C), 0u) << "the hot-fix map exists";
}

// The HPFS check of a copy whose type byte says HPFS.
int CheckAsHpfs(const std::string& image, const TempDir& dir) {
  const std::string copy = dir.File("as-hpfs.img");
  CopyImage(image, copy);
  WriteBytes(copy, 446 + 4, {0x07});
  return CheckConvertedVolume(copy);
}

// A KV sector whose record, or the journal the record names, is damaged at one byte: the engine finishes
// nothing and writes nothing.
void ExpectDamageRefused(const std::string& image, const FatDisk& d, const TempDir& dir) {
  const uint64_t kv = (uint64_t{d.start} + d.count - 1) * 512;
  const std::vector<uint8_t> sector = ReadBytes(image, kv, 512);
  const uint64_t journal = (uint64_t{d.start} + Le32(sector, kRecordAt + kRecordJournalFirst)) * 512;
  const uint64_t journalSects = Le32(sector, kRecordAt + kRecordJournalFirst + 4);
  struct Case {
    const char* name;
    uint64_t offset;
    int code;
  };
  const Case cases[] = {
      {"the record's checksum", kv + kRecordAt + 0x48, kNotSupported},
      {"the record's partition size", kv + kRecordAt + 0x10, kNotSupported},
      {"the KV sector's letters", kv + 0x1FF, kNotSupported},
      {"the journal's block list", journal + 4, kCrcError},
      {"the journal's last byte", journal + journalSects * 512 - 1, kCrcError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string damaged = dir.File("damaged.img"), finished = dir.File("damaged-finished.img");
    CopyImage(image, damaged);
    WriteBytes(damaged, c.offset, {static_cast<uint8_t>(ReadBytes(damaged, c.offset, 1)[0] ^ 0x5A)});
    EXPECT_EQ(FinishInterruptedOnCopy(damaged, finished), c.code);
    EXPECT_EQ(FileDigest(finished), FileDigest(damaged)) << "a refused finish wrote to the disk";
  }
}

// The small volume, and a copy of its image as it was with its manifest.
struct Original {
  Original(const TempDir& dir, const std::string& name, const ConversionShape& shape = kSmallFat12)
      : volume(SmallConversionVolume(dir, name, shape)), image(dir.File("original.img")) {
    CopyImage(volume.disk.image, image);
    before = ReadManifest(image, volume.disk.start);
  }
  BuiltVolume volume;
  std::string image;
  Manifest before;
};

void ReplayWindow(const ConversionShape& shape) {
  SCOPED_TRACE(shape.name);
  TempDir dir;
  const Original o(dir, "crash.img", shape);
  const BuiltVolume& v = o.volume;
  const std::string& original = o.image;
  const Manifest& before = o.before;
  const uint8_t oldType = PartitionType(original);
  std::vector<std::pair<FileSectors, std::string>> files;
  const std::vector<RecordedWrite> writes = RecordedConversion(v.disk.image);
  if (testing::Test::HasFailure()) return;
  const std::string converted = FileDigest(v.disk.image);
  // The window opens with the first write of a KV sector; the journal its record names is written just
  // before it, and the replay starts there.
  const uint64_t kvSect = uint64_t{v.disk.start} + v.disk.count - 1;
  const size_t open = FirstKvSectorWrite(writes, kvSect);
  ASSERT_LT(open, writes.size());
  ASSERT_GT(open, 0u);
  const uint64_t journal = uint64_t{v.disk.start} + Le32(writes[open].bytes, kRecordAt + kRecordJournalFirst);
  const size_t start = open - 1;
  ASSERT_EQ(writes[start].first, journal) << "the journal is the last write before the KV sector";
  const std::string base = dir.File("base.img");
  CopyImage(original, base);
  for (size_t i = 0; i < start; ++i) ApplyWrite(base, writes[i], writes[i].count);
  for (FileSectors& f : MapFileSectors(base, v.disk.start)) {
    const std::string hash = HashOfSectors(base, f);
    files.emplace_back(std::move(f), hash);
  }
  const std::vector<RecordedWrite> window(writes.begin() + static_cast<std::ptrdiff_t>(start), writes.end());
  int last = 0;
  size_t seen[3] = {}, finished = 0;
  const std::string copy = dir.File("finished.img");
  ReplayCrashPoints(base, window, [&](const std::string& image, const CrashPoint& point) {
    SCOPED_TRACE(testing::Message() << "after " << point.writesApplied << " of " << window.size() << " window writes and "
                                    << point.tornSectors << " sectors");
    const uint8_t type = PartitionType(image);
    const Kv kv = ReadKv(image, v.disk);
    int state;
    if ((type == oldType || type == 0x3C) && (!kv.present || (kv.bootAreaIntact == 1 && kv.hpfsState == 2))) {
      state = 0;
      EXPECT_TRUE(kv.present || type == oldType);
      ExpectVolumeIntact(image, v.disk.start, v.disk.count, before);
    } else if (type == 0x3C && kv.present && kv.bootAreaIntact == 0 && kv.hpfsState == 2) {
      if (seen[1] == 0) ExpectDamageRefused(image, v.disk, dir);
      state = 1;
      ExpectWaitingCopies(image, v.disk, kv);
      for (const auto& [file, hash] : files) EXPECT_EQ(HashOfSectors(image, file), hash) << file.path;
    } else {
      state = 2;
      EXPECT_TRUE(type == 0x3C || type == shape.convertedType) << int{type};
      EXPECT_TRUE(!kv.present || (kv.bootAreaIntact == 0 && kv.hpfsState == 1));
      EXPECT_EQ(CheckAsHpfs(image, dir), kOk);
    }
    if (type == 0x3C) {
      ++finished;
      EXPECT_EQ(FinishInterruptedOnCopy(image, copy), kOk);
      EXPECT_EQ(FileDigest(copy), converted) << "finishing gave another disk than the uninterrupted conversion";
    }
    EXPECT_GE(state, last) << "states out of order";
    last = std::max(last, state);
    ++seen[state];
  }, ReplayOptions{true});
  std::printf("[ replay   ] %zu window writes: %zu FAT, %zu boot area, %zu HPFS; %zu finished\n", window.size(), seen[0],
              seen[1], seen[2], finished);
  EXPECT_GT(seen[0], 0u);
  EXPECT_GT(seen[1], 0u);
  EXPECT_GT(seen[2], 0u);
  EXPECT_GE(finished, 6u) << "every crash point from the type 0x3C to the HPFS type";
  EXPECT_EQ(PartitionType(v.disk.image), shape.convertedType);
  EXPECT_FALSE(ReadKv(v.disk.image, v.disk).present);
}

TEST(ConversionCrash, EveryWriteOfTheMarkedWindow) {
  for (const ConversionShape& shape : {kSmallFat12, kHiddenFat16}) ReplayWindow(shape);
}

// The partition of TopFullVolume, whose volume holds data only in the clusters that end a cylinder (its
// last one among them): no sector can take the vacating's record.
BuiltVolume CylinderEndsVolume(const TempDir& dir, const std::string& name) {
  BuiltVolume v;
  v.disk = MakeFatDiskFilledToItsEnd(dir.File(name), 13, "CYLENDS");
  const std::vector<uint32_t> ends = FillCylinderEnds(v.disk, kFatDiskHeads * kFatDiskSectors, dir);
  EXPECT_EQ(ends.size(), 12u);
  EXPECT_EQ(ends.back(), ReadRawLayout(v.disk).clusters + 1) << "the last cluster ends the last cylinder";
  return v;
}

// Every write before the window, replayed: the FAT volume in its own type and size, clean, or marked while
// the vacating's FAT and directory sectors are laid down, and then finished (the user asked what the
// finish does) to the vacated volume in its own type and size, clean. Answers how many crash points showed
// the entry marked smaller than the volume.
size_t ReplayBeforeTheWindow(const BuiltVolume& v, const std::string& original, const TempDir& dir) {
  const uint8_t oldType = PartitionType(original);
  const std::vector<RecordedWrite> writes = RecordedConversion(v.disk.image);
  const uint64_t kvSect = uint64_t{v.disk.start} + v.disk.count - 1;
  const size_t open = FirstKvSectorWrite(writes, kvSect);
  EXPECT_LT(open, writes.size());
  const std::vector<RecordedWrite> before(writes.begin(), writes.begin() + static_cast<std::ptrdiff_t>(open));
  CrashJudge judge(original, v.disk.start);
  const std::string finished = dir.File("vacated.img");
  size_t marked = 0, smaller = 0;
  const size_t points = ReplayCrashPoints(original, before, [&](const std::string& image, const CrashPoint& point) {
    SCOPED_TRACE(testing::Message() << "after " << point.writesApplied << " of " << before.size() << " writes and "
                                    << point.tornSectors << " sectors");
    if (PartitionType(image) == 0x3C) {
      ++marked;
      smaller += PartitionSize(image) < v.disk.count ? 1 : 0;
      EXPECT_LE(PartitionSize(image), v.disk.count);
      ASSERT_EQ(FinishInterruptedOnCopy(image, finished), kOk);
      ASSERT_EQ(TheUi().questions.size(), 1u);
      EXPECT_EQ(TheUi().questions[0], "Interrupted conversion|A conversion was cut off while it prepared the volume: "
                                      "Partition starting at " + std::to_string(v.disk.start) + " on " + finished +
                                          ".\nFinishing completes that preparation: the volume stays FAT with every "
                                          "file,\nand nothing else of the conversion is done.\nFinish the preparation "
                                          "now?");
      EXPECT_EQ(std::string(enFinishedChangeOutcome()),
                "The conversion's preparation of Partition starting at " + std::to_string(v.disk.start) + " on " +
                    finished + " is completed: the volume stays FAT with every file.\nNothing else of the conversion "
                    "was done.");
      EXPECT_EQ(PartitionType(finished), oldType);
      EXPECT_EQ(PartitionSize(finished), v.disk.count);
      judge.ExpectClean(finished, v.disk.count);
      return;
    }
    EXPECT_EQ(PartitionType(image), oldType);
    EXPECT_EQ(PartitionSize(image), v.disk.count) << "an entry of the volume's own type at another size";
    judge.ExpectClean(image, v.disk.count, point.writesApplied == 0 || point.writesApplied == before.size());
  }, ReplayOptions{true});
  std::printf("[ replay   ] %zu writes before the window, %zu crash points: %zu the FAT volume clean, %zu marked (%zu "
              "of them smaller than the volume) and finished to the vacated volume, clean; fsck.fat and mtools read "
              "%zu states\n", before.size(), points, points - marked, marked, smaller, judge.outsideRuns());
  return smaller;
}

TEST(ConversionCrash, EveryWriteBeforeTheWindowLeavesTheFatVolumeClean) {
  for (const ConversionShape& shape : {kSmallFat12, kHiddenFat16}) {
    SCOPED_TRACE(shape.name);
    TempDir dir;
    const Original o(dir, "crash.img", shape);
    EXPECT_EQ(ReplayBeforeTheWindow(o.volume, o.image, dir), 0u);
  }
  SCOPED_TRACE("fragmented FAT16 with data at the top");
  TempDir dir;
  const BuiltVolume v = FragmentedVolume(dir, "fragmented.img");
  const std::string original = dir.File("original.img");
  CopyImage(v.disk.image, original);
  EXPECT_EQ(ReplayBeforeTheWindow(v, original, dir), 0u);
}

// The vacating's record cannot lie in the partition's last sector: the crash points of its window show
// the entry marked at the cylinder end below, and each is finished to the vacated volume at its own size.
TEST(ConversionCrash, AVolumeWhoseLastClusterHoldsDataIsVacatedCleanly) {
  TempDir dir;
  const BuiltVolume v = TopFullVolume(dir, "topfull.img");
  const std::string original = dir.File("original.img");
  CopyImage(v.disk.image, original);
  EXPECT_GT(ReplayBeforeTheWindow(v, original, dir), 2u) << "no crash point showed the entry marked smaller";
  // The conversion itself went on with the vacated volume.
  EXPECT_EQ(PartitionType(v.disk.image), 0x07);
  EXPECT_EQ(PartitionSize(v.disk.image), v.disk.count);
  EXPECT_EQ(CheckConvertedVolume(v.disk.image), kOk);
}

// A volume whose data lie in its last cluster and in every other cluster that ends a cylinder leaves the
// vacating's window no sector for its record: the conversion is refused before anything is written.
TEST(ConversionRefusal, NoSectorForTheVacatingsRecordWritesNothing) {
  TempDir dir;
  const BuiltVolume v = CylinderEndsVolume(dir, "ends.img");
  const std::string digest = FileDigest(v.disk.image);
  std::vector<RecordedWrite> writes;
  {
    WriteRecorder recorder;
    std::string log;
    EXPECT_EQ(ConvertOnImage(v.disk.image, 0, &log), kFatNoFreeClusters);
    EXPECT_NE(log.find("VacateForConvert() failed: 2008"), std::string::npos) << log;
    writes = recorder.landed();
  }
  EXPECT_TRUE(writes.empty()) << writes.size() << " writes, the first at sector " << writes.front().first;
  EXPECT_EQ(FileDigest(v.disk.image), digest);
}

// The volume without its partition's last sector, which holds the KV sector only while the conversion runs:
// a failing clearing write leaves it there.
std::string VolumeDigest(const std::string& image, const FatDisk& disk) {
  Sha256 sha;
  const std::vector<uint8_t> bytes = ReadBytes(image, uint64_t{disk.start} * 512, (uint64_t{disk.count} - 1) * 512);
  sha.Update(bytes.data(), bytes.size());
  return sha.HexDigest();
}

// A write that fails near and inside the window: up to the moment the old boot area is touched the
// partition keeps (or gets back) its type, has no KV sector and is a whole FAT volume; from the first
// write over the boot area on, the type 0x3C and the KV sector (state 0, 2 or 0, 1) stay, and finishing
// them gives the volume the uninterrupted conversion gave; once the HPFS type is written, only the KV
// sector's clearing can fail.
TEST(ConversionFaults, FailingWritesOfTheWindow) {
  TempDir dir;
  const Original o(dir, "faults.img");
  const BuiltVolume& v = o.volume;
  const std::string& original = o.image;
  const Manifest& before = o.before;
  uint64_t total = 0;
  {
    FaultyDisk counting;
    ASSERT_EQ(ConvertOnImage(v.disk.image), kOk);
    total = counting.writeRequests();
  }
  ASSERT_GT(total, 12u);
  const auto volumeDigest = [&](const std::string& image) { return VolumeDigest(image, v.disk); };
  const std::string converted = volumeDigest(v.disk.image);
  size_t seen[3] = {};
  for (uint64_t k = total - 11; k <= total + 1; ++k) {
    SCOPED_TRACE(testing::Message() << "write " << k << " of " << total << " fails");
    CopyImage(original, v.disk.image);
    int rc;
    {
      FaultyDisk faulty;
      faulty.plan().failingWrite = k;
      rc = ConvertOnImage(v.disk.image);
    }
    const Kv kv = ReadKv(v.disk.image, v.disk);
    const uint8_t type = PartitionType(v.disk.image);
    // The KV sector's clearing is the last write: the conversion is made when only that fails.
    EXPECT_TRUE(rc == 49 || (rc == kOk && type == 0x07 && (!kv.present || k == total))) << rc;
    if (type == 0x01) {
      ++seen[0];
      EXPECT_FALSE(kv.present);
      ExpectVolumeIntact(v.disk.image, v.disk.start, v.disk.count, before);
    } else if (type == 0x3C) {
      ++seen[1];
      ASSERT_TRUE(kv.present);
      EXPECT_EQ(kv.bootAreaIntact, 0);
      ExpectWaitingCopies(v.disk.image, v.disk, kv);
      const std::string copy = dir.File("finished.img");
      ASSERT_EQ(FinishInterruptedOnCopy(v.disk.image, copy), kOk);
      EXPECT_EQ(PartitionType(copy), 0x07);
      EXPECT_FALSE(ReadKv(copy, v.disk).present);
      EXPECT_EQ(volumeDigest(copy), converted) << "finishing gave another volume than the uninterrupted conversion";
    } else {
      ++seen[2];
      EXPECT_EQ(type, 0x07);
      EXPECT_EQ(CheckConvertedVolume(v.disk.image), kOk);
    }
  }
  EXPECT_GE(seen[0], 4u) << "the last structures, the KV sector, the type byte and the KV sector again";
  EXPECT_GE(seen[1], 4u) << "the boot area, the super and spare block and the KV sector";
  EXPECT_GE(seen[2], 1u) << "the last write, or none";
}

// The same writes, and every write of the partition table (the marks of the vacating's window and of the
// conversion's), failing their flush: the write lands, then answers 49. Each ends with the FAT volume
// intact in its entry, a marked partition whose offered finish gives the uninterrupted conversion's volume,
// or that volume; a conversion whose failed write was a record's clearing, or the type byte that answered
// when written again, is made and answers 0.
TEST(ConversionFaults, WritesOfTheWindowsFailingTheirFlush) {
  TempDir dir;
  const Original o(dir, "flush.img");
  const BuiltVolume& v = o.volume;
  const std::string& original = o.image;
  const Manifest& before = o.before;
  std::vector<uint64_t> points;
  uint64_t total = 0;
  {
    WriteRecorder recorder;
    ASSERT_EQ(ConvertOnImage(v.disk.image), kOk);
    total = recorder.writes().size();
    for (uint64_t k = 1; k <= total; ++k) {
      if (recorder.writes()[k - 1].first == 0 || k + 12 > total) points.push_back(k);
    }
  }
  const auto volumeDigest = [&](const std::string& image) { return VolumeDigest(image, v.disk); };
  const std::string converted = volumeDigest(v.disk.image);
  size_t seen[3] = {};
  for (const uint64_t k : points) {
    SCOPED_TRACE(testing::Message() << "the flush of write " << k << " of " << total << " fails");
    CopyImage(original, v.disk.image);
    int rc;
    {
      FaultyDisk faulty;
      faulty.plan().failingWrite = k;
      faulty.plan().failingWriteLands = true;
      rc = ConvertOnImage(v.disk.image);
    }
    const uint8_t type = PartitionType(v.disk.image);
    // Made when only a record's clearing failed, or the write that ends the window answered when written again.
    EXPECT_TRUE(rc == 49 || (rc == kOk && type == 0x07)) << rc;
    if (type == 0x01) {
      ++seen[0];
      EXPECT_FALSE(ReadKv(v.disk.image, v.disk).present);
      ExpectVolumeIntact(v.disk.image, v.disk.start, v.disk.count, before);
    } else if (type == 0x3C) {
      ++seen[1];
      const std::string copy = dir.File("finished.img");
      ASSERT_EQ(FinishInterruptedOnCopy(v.disk.image, copy), kOk);
      if (PartitionType(copy) == 0x01) {
        // The vacating's window: its finish leaves the FAT volume.
        ExpectVolumeIntact(copy, v.disk.start, v.disk.count, before);
      } else {
        EXPECT_EQ(PartitionType(copy), 0x07);
        EXPECT_EQ(volumeDigest(copy), converted) << "finishing gave another volume than the uninterrupted conversion";
      }
    } else {
      ++seen[2];
      EXPECT_EQ(type, 0x07);
      EXPECT_EQ(volumeDigest(v.disk.image), converted);
    }
  }
  std::printf("[ flush    ] conversion: %zu writes, %zu flush failures: %zu old clean, %zu marked and finished, %zu "
              "new clean\n", static_cast<size_t>(total), points.size(), seen[0], seen[1], seen[2]);
  EXPECT_GE(seen[0], 4u);
  EXPECT_GE(seen[1], 3u);
  EXPECT_GE(seen[2], 2u) << "the type byte written again, and the KV sector's clearing";
}

// Cancel at the n-th progress call: before the window the conversion stops with 7 and leaves the FAT
// volume whole, type and all; from the window on Cancel is not offered and the conversion completes.
TEST(ConversionCancel, AtEveryProgressReport) {
  TempDir dir;
  const Original o(dir, "cancel.img");
  const BuiltVolume& v = o.volume;
  const std::string& original = o.image;
  const Manifest& before = o.before;
  ASSERT_EQ(ConvertOnImage(v.disk.image), kOk);
  const uint64_t calls = TheUi().progressCalls;
  ASSERT_GT(calls, 10u);
  // The check of the new volume and the closing report come after the conversion is done: no Cancel offered.
  size_t lastPhase = 0;
  for (size_t i = 0; i < TheUi().progress.size(); ++i) {
    if (TheUi().progress[i].Phase[3] == 0) continue;
    ++lastPhase;
    EXPECT_EQ(TheUi().progressFlags[i] & 1, 0u) << "progress call " << i + 1 << " of the last phase offers Cancel";
  }
  EXPECT_GT(lastPhase, 0u);
  uint64_t cancelled = 0, completed = 0;
  for (uint64_t n = 1; n <= calls; ++n) {
    SCOPED_TRACE(testing::Message() << "Cancel from progress call " << n << " of " << calls);
    CopyImage(original, v.disk.image);
    const int rc = ConvertOnImage(v.disk.image, n);
    if (rc == kCancelled) {
      EXPECT_EQ(completed, 0u) << "a Cancel after the window opened was taken";
      ++cancelled;
      EXPECT_EQ(PartitionType(v.disk.image), 0x01);
      EXPECT_FALSE(ReadKv(v.disk.image, v.disk).present);
      ExpectVolumeIntact(v.disk.image, v.disk.start, v.disk.count, before);
    } else {
      EXPECT_EQ(rc, kOk);
      ++completed;
      EXPECT_EQ(PartitionType(v.disk.image), 0x07);
      EXPECT_FALSE(ReadKv(v.disk.image, v.disk).present);
      EXPECT_EQ(CheckConvertedVolume(v.disk.image), kOk);
    }
  }
  std::printf("[ cancel   ] %llu reports cancelled the conversion, %llu came too late to\n",
              static_cast<unsigned long long>(cancelled), static_cast<unsigned long long>(completed));
  EXPECT_GT(cancelled, 5u);
  EXPECT_GT(completed, 0u);
}

}  // namespace
