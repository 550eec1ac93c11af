// Moves of FAT volumes interrupted after every write and finished by a fresh engine. At each crash point
// whose moved partition carries the in-progress type 0x3C, the engine (the user answering Yes) must finish
// the move on a copy of the image, and the finished disk must hold what the uninterrupted move left: the
// same table, the same boot sector, FATs and directories, and every file with the same content (the
// in-process reader at every point; fsck.fat -n, an mtools read-back of every file and sfdisk -V once for
// each distinct finished state). Partitions copied sector for sector (HPFS structures among stamped
// sectors) must hold every sector as the uninterrupted move left it. A record damaged in its checksum is no
// record (nothing is offered), and one whose displaced sectors do not match it is refused as damaged data
// before the question: either way nothing is written. Crash points before the mark and after the move show
// no 0x3C partition: there the entry is the old place or the new one, with the volume's own type, and a FAT
// volume in it is clean as it stands (crash_states.h; crash_replay_test.cpp follows those states in the
// middle of multi-sector writes too).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "engine/base/le.h"
#include "engine/move/fat_move.h"
#include "engine/recovery/finish_record.h"
#include "engine/table/operation_session.h"
#include "tests/move/move_checks.h"
#include "tests/move/move_disk.h"
#include "tests/support/crash_states.h"
#include "tests/support/disk_image.h"
#include "tests/support/engine_session.h"
#include "tests/support/fat_file_map.h"
#include "tests/support/fat_fixtures.h"
#include "tests/support/faulty_disk.h"
#include "tests/support/finish_seed.h"
#include "tests/support/raw_fat.h"
#include "tests/support/raw_table.h"
#include "tests/support/recording_disk.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/verifier.h"

namespace {

constexpr uint8_t kInProgress = 0x3C;

struct FinishCase {
  Target target;
  bool towardEnd;
  bool overlapping;
  Content content;
  // A FAT volume whose data reach its last sectors: no free sectors for the record there.
  bool full = false;
};

// The moved partition of a crash image while it carries the in-progress type, if it does. (A logical
// partition's move may first move the extended partition's start, which carries the type meanwhile.)
pi* MarkedPartition(const EngineSession& engine, bool logical) {
  for (pi* p : engine.all(0)) {
    if (p->SysType == kInProgress && p->FsKind != kKindExtended && ((p->Flags & kPiLogical) != 0) == logical) {
      return p;
    }
  }
  return nullptr;
}

// What a reader finds in the volume at start: its metadata digest and each file's content, by path.
struct VolumeState {
  std::string metadata;
  std::map<std::string, std::string> files;
  bool operator==(const VolumeState&) const = default;
};

// A FAT volume as the in-process reader finds it; any other partition (copied sector for sector) as the
// digest of every sector.
VolumeState ReadState(const std::string& image, uint32_t start, uint32_t size, Content content) {
  if (content == Content::Raw) return VolumeState{RangeDigest(image, start, size), {{"sectors", ""}}};
  const FatReading reading = ReadFatVolume(image, start);
  VolumeState s{reading.metadataDigest, {}};
  for (const FileSectors& f : reading.files) s.files[f.path] = HashOfSectors(image, f);
  return s;
}

bool HoldsRecord(const std::string& image, uint64_t sect) {
  const std::vector<uint8_t> b = ReadBytes(image, sect * 512, 512);
  return GetLe32(b.data(), 0) == 0x2A201A4C && GetLe32(b.data(), 4) == kKvKindFinishJournal;
}

void FlipChecksum(const std::string& image, uint64_t sect) {
  const uint64_t at = sect * 512 + 0x1FC;
  WriteBytes(image, at, {static_cast<uint8_t>(ReadBytes(image, at, 1)[0] ^ 0x5A)});
}

// Both copies of the record at the widened range's top made to name another new start, their checksums put
// right: a record that reaches where the move never could.
void Redirect(const std::string& image, uint64_t top, uint32_t oldStart, uint32_t n, uint32_t newStart) {
  for (uint64_t sect : {top, top - 1}) {
    std::vector<uint8_t> r = ReadBytes(image, sect * 512, 512);
    const uint32_t low = std::min(oldStart, newStart);
    PutLe32(r.data(), 0x00C, low);
    PutLe32(r.data(), 0x010, std::max(oldStart, newStart) + n - low);
    PutLe32(r.data(), 0x038, newStart);
    PutLe32(r.data(), 0x1FC, FinishChecksum(r.data(), 0x1FC));
    WriteBytes(image, sect * 512, r);
  }
}

// Copies the crash image and has a fresh engine finish the marked move there. The engine's code, or -1
// when no partition carries the in-progress type.
int FinishOnCopy(const std::string& image, const std::string& copy, bool logical) {
  CopyImage(image, copy);
  SaveFinishSeed(copy);
  ResetUi();
  EngineSession engine({copy});
  if (engine.openCode() != kOk) return engine.openCode();
  pi* p = MarkedPartition(engine, logical);
  return p == nullptr ? -1 : enFinishInterrupted(p);
}

// Crash points without a mark: the moved partition's entry at its old place or at its new one, with the
// volume's own type and size, and a FAT volume there clean as it stands (crash_states.h): the old volume
// as it was, the new one as the uninterrupted move (image, afterwards) left it.
class UnmarkedStates {
 public:
  UnmarkedStates(const std::string& original, const std::string& image, const PlannedMove& m,
                 const PlacedPartition& moved, bool fat)
      : m_(m), moved_(moved), type_(Numbered(SfdiskDump(original), TableNumber(m.part))->type) {
    if (fat) {
      old_.emplace(original, moved.start);
      new_.emplace(image, m.to);
    }
  }
  // Answers whether the entry lies at the old place.
  bool Judge(const std::string& image, bool boundary) {
    const std::vector<DumpEntry>& dump = tables_.Of(image);
    const DumpEntry* ext = Numbered(dump, 2);
    if (ext != nullptr && ext->type == kInProgress) return false;  // the extended partition's start moves first
    const DumpEntry* entry = Numbered(dump, TableNumber(m_.part));
    if (entry == nullptr) {
      ADD_FAILURE() << "the partition is missing from the table";
      return false;
    }
    EXPECT_EQ(entry->type, type_);
    EXPECT_EQ(entry->size, moved_.size) << "an entry of the volume's own type that is not its volume's";
    if (entry->start == moved_.start) {
      ++atOld;
      if (old_) old_->ExpectClean(image, entry->size, boundary);
      return true;
    }
    if (entry->start == m_.to) {
      ++atNew;
      if (new_) new_->ExpectClean(image, entry->size, boundary);
    } else {
      ADD_FAILURE() << "the partition's entry starts at " << entry->start;
    }
    return false;
  }
  size_t atOld = 0, atNew = 0;

 private:
  const PlannedMove& m_;
  const PlacedPartition& moved_;
  uint8_t type_;
  std::optional<CrashJudge> old_, new_;
  SfdiskDumps tables_;
};

void ReplayAndFinish(const FinishCase& c, const CrashPointShard& shard) {
  const PlannedMove m = PlanMove(c.target, c.towardEnd, c.overlapping);
  SCOPED_TRACE(MoveName(m, c.content) + " " + shard.Name());
  TempDir dir;
  const BuiltDisk disk = BuildMoveDisk(dir.File("disk.img"), c.content, {m.part}, false);
  const PlacedPartition& moved = *disk.Find(m.part);
  const bool fat = c.content != Content::Raw;
  // Data beyond the move's distance, so that an overlapping copy overwrites some of the old place.
  if (fat && c.full) {
    FillVolume(disk.image, moved.start);
  } else if (fat) {
    AddFillerFile(disk.image, moved.start, 1800000);
  }
  const std::string original = dir.File("original.img");
  CopyImage(disk.image, original);

  const std::vector<RecordedWrite> writes = RecordedMove(disk.image, m, 32768);
  if (testing::Test::HasFailure()) return;
  const VolumeState expected = ReadState(disk.image, m.to, moved.size, c.content);
  ASSERT_FALSE(expected.files.empty());
  const std::string expectedTable = SfdiskTable(disk.image);
  const Manifest expectedManifest = fat ? ReadManifest(disk.image, m.to) : Manifest{};
  // The partitions that do not move, as the uninterrupted move left them.
  std::map<std::string, std::string> others;
  for (const PlacedPartition& q : disk.parts) {
    if (q.name != moved.name) others[q.name] = RangeDigest(disk.image, q.start, q.size);
  }
  const uint64_t low = std::min(moved.start, m.to), top = uint64_t{std::max(moved.start, m.to)} + moved.size - 1;

  UnmarkedStates unmarked(original, disk.image, m, moved, fat);
  size_t marked = 0, points = 0;
  bool damageChecked = false;
  std::set<std::string> judged;  // finished states the outside readers have read
  const std::string finished = dir.File("finished.img");
  ReplayCrashPoints(original, writes, [&](const std::string& image, const CrashPoint& point) {
    if (!shard.Holds(point)) return;
    ++points;
    SCOPED_TRACE(testing::Message() << "after " << point.writesApplied << " of " << writes.size() << " writes");
    const int rc = FinishOnCopy(image, finished, moved.logical);
    if (rc == -1) {
      unmarked.Judge(image, point.writesApplied == 0 || point.writesApplied == writes.size());
      return;
    }
    ++marked;
    ASSERT_EQ(rc, kOk) << "the interrupted move was not finished";
    const VolumeState state = ReadState(finished, m.to, moved.size, c.content);
    EXPECT_EQ(state.metadata, expected.metadata) << "the finished volume's boot sector, FATs or directories differ";
    EXPECT_EQ(state.files, expected.files) << "a finished file differs from the uninterrupted move's";
    const std::string table = TableChainDigest(finished);
    if (judged.insert(table + state.metadata).second) {
      EXPECT_EQ(SfdiskTable(finished), expectedTable);
      ExpectTableVerifies(finished);
      for (const auto& [name, digest] : others) {
        const PlacedPartition& q = *disk.Find(name);
        EXPECT_EQ(RangeDigest(finished, q.start, q.size), digest) << name << " changed";
      }
      if (fat) {
        const FsckReport fsck = FsckFat(finished, m.to, moved.size);
        EXPECT_EQ(fsck.status, 0) << fsck.output;
        const std::string differences = ManifestDifferences(expectedManifest, ReadManifest(finished, m.to));
        EXPECT_TRUE(differences.empty()) << differences;
      }
    }
    // Damage is tried once, where the top of the widened range holds the record and its first sector none.
    if (!damageChecked && HoldsRecord(image, top) && HoldsRecord(image, top - 1) && !HoldsRecord(image, low)) {
      // Both copies of the record damaged, or naming a new start inside the partition in front (or in the
      // disk's first track), or (a sector copy) the sectors the record displaced damaged: the engine
      // finishes nothing and writes nothing.
      damageChecked = true;
      // Copied sector for sector: any partition but a FAT volume with free sectors at its top.
      const bool sectorCopy = !fat || c.full;
      FinishRecord r{};
      {
        EngineSession engine({image});
        pi* p = MarkedPartition(engine, moved.logical);
        ASSERT_NE(p, nullptr);
        PartitionHandle handle;
        ASSERT_EQ(handle.Open(p), kOk);
        ASSERT_EQ(ReadFinishRecord(handle.Get(), &r), kOk);
      }
      EXPECT_EQ(r.Operation, sectorCopy ? kFinishSectorMove : kFinishMove);
      const std::string damaged = dir.File("damaged.img");
      // No record (damaged, or naming places its entry does not span); displaced sectors that do not
      // match the record.
      constexpr int kExpected[] = {kNotSupported, kNotSupported, kCrcError};
      for (int way = 0; way < 3; ++way) {
        CopyImage(image, damaged);
        if (way == 0) {
          FlipChecksum(damaged, top);
          FlipChecksum(damaged, top - 1);
        } else if (way == 1 && !c.towardEnd) {
          Redirect(damaged, top, moved.start, moved.size, moved.logical ? MoveDisk::kL5 + 1 : 1);
        } else if (way == 2 && sectorCopy) {
          FlipChecksum(damaged, r.DisplacedAt + 1);
        } else {
          continue;
        }
        const std::string before = FileDigest(damaged);
        EXPECT_EQ(FinishOnCopy(damaged, finished, moved.logical), kExpected[way]) << "damage " << way;
        EXPECT_EQ(FileDigest(finished), before) << "a refused finish wrote to the disk";
      }
    }
  });
  std::printf("[ finish   ] %s, shard %s: %zu writes, %zu crash points, of them %zu: %zu old, %zu marked and finished "
              "to the new volume, %zu new (a FAT volume clean in both); %zu finished states read by the outside readers\n",
              MoveName(m, c.content).c_str(), shard.Name().c_str(), writes.size(), writes.size() + 1, points,
              unmarked.atOld, marked, unmarked.atNew, judged.size());
  EXPECT_EQ(points, shard.Share(writes.size() + 1));
  EXPECT_GT(marked, 2u) << "no crash point fell inside the marked window";
  EXPECT_TRUE(damageChecked) << "no crash point held the record at the top";
}

void PrintTo(const FinishCase& c, std::ostream* os) {
  *os << TargetName(c.target) << (c.towardEnd ? " toward the end" : " toward the start")
      << (c.overlapping ? ", overlapping, " : ", disjoint, ") << ContentName(c.content) << (c.full ? ", full" : "");
}

// A case's crash points, or a share of them: a FAT volume's points each need a finish on a copy of the
// disk and the in-process reader, and are shared out over two tests, each recording the move again.
struct ShardedFinish {
  FinishCase c;
  CrashPointShard shard;
};

std::vector<ShardedFinish> Sharded(const std::vector<FinishCase>& cases) {
  std::vector<ShardedFinish> out;
  for (const FinishCase& c : cases) {
    for (const CrashPointShard& shard : CrashPointShards(c.content == Content::Raw ? 1 : 2)) out.push_back({c, shard});
  }
  return out;
}

void PrintTo(const ShardedFinish& f, std::ostream* os) {
  PrintTo(f.c, os);
  if (f.shard.count > 1) *os << ", shard " << f.shard.Name();
}

class MoveFinish : public testing::TestWithParam<ShardedFinish> {};

TEST_P(MoveFinish, EveryCrashPointInsideTheWindowFinishesToTheSameVolume) {
  ReplayAndFinish(GetParam().c, GetParam().shard);
}

std::string CaseName(const testing::TestParamInfo<ShardedFinish>& info) {
  const FinishCase& c = info.param.c;
  return std::string(TargetName(c.target)) + (c.towardEnd ? "_TowardEnd_" : "_TowardStart_") +
         (c.overlapping ? "Overlapping_" : "Disjoint_") + ContentName(c.content) + (c.full ? "_Full" : "") +
         (info.param.shard.count > 1 ? "_" + info.param.shard.Name() : "");
}

INSTANTIATE_TEST_SUITE_P(
    Moves, MoveFinish,
    testing::ValuesIn(Sharded({FinishCase{Target::Primary, false, true, Content::Fat16},
                    FinishCase{Target::Primary, true, true, Content::Fat16},
                    FinishCase{Target::Primary, true, false, Content::Fat12},
                    FinishCase{Target::MiddleLogical, false, true, Content::Fat12},
                    FinishCase{Target::MiddleLogical, true, true, Content::Fat16},
                    FinishCase{Target::MiddleLogical, false, false, Content::Fat16},
                    // The first EPBR is made again at the extended partition's start after the copy.
                    FinishCase{Target::FirstLogical, true, true, Content::Fat12},
                    // Copied sector for sector (HPFS structures among stamped sectors): the record takes
                    // the place of the volume's last two sectors.
                    FinishCase{Target::Primary, false, true, Content::Raw},
                    FinishCase{Target::Primary, true, true, Content::Raw},
                    FinishCase{Target::Primary, false, false, Content::Raw},
                    FinishCase{Target::Primary, true, false, Content::Raw},
                    FinishCase{Target::MiddleLogical, false, true, Content::Raw},
                    FinishCase{Target::MiddleLogical, true, true, Content::Raw},
                    FinishCase{Target::FirstLogical, false, true, Content::Raw},
                    FinishCase{Target::FirstLogical, true, true, Content::Raw},
                    // A full FAT volume moves sector for sector, with the same record.
                    FinishCase{Target::Primary, false, true, Content::Fat16, true},
                    FinishCase{Target::MiddleLogical, true, true, Content::Fat12, true}})),
    CaseName);

// A FAT move that meets bad sectors. With the same sectors failing, every crash point inside the move's
// marked window finishes to the uninterrupted move's volume: its FAT marks the same clusters bad, and every
// file reads the same. Every crash point inside the window that first empties the clusters over bad targets
// finishes to the old volume with those clusters empty (the user told what the finish does), and every
// other one is the old volume or the new one, clean, in its entry of its own size.
void ReplayBadSectorMove(const BadSectorCase& c) {
  SCOPED_TRACE(c.name);
  TempDir dir;
  BadSectorMove b;
  MakeBadSectorMove(c, dir, &b);
  if (testing::Test::HasFatalFailure()) return;
  const PlannedMove& m = b.m;
  const BuiltDisk& disk = b.disk;
  const PlacedPartition& moved = *disk.Find("P1");
  const std::vector<uint32_t>& landOnBad = b.landOnBad;
  const uint32_t oldMark = b.oldMark;
  const std::string original = dir.File("original.img");
  CopyImage(disk.image, original);

  FaultyDisk faulty;
  faulty.plan().badSectors = b.bad;
  const std::vector<RecordedWrite> writes = RecordedMove(disk.image, m, 32768);
  if (testing::Test::HasFailure()) return;
  const VolumeState expected = ReadState(disk.image, m.to, moved.size, Content::Fat16);
  const std::string expectedTable = SfdiskTable(disk.image);
  const FatDisk uninterrupted{disk.image, m.to, moved.size};
  const RawFatLayout movedLayout = ReadRawLayout(uninterrupted);
  for (uint32_t cl : landOnBad) {
    EXPECT_EQ(GetRawFat(uninterrupted, movedLayout, cl), 0xFFF7u) << "cluster " << cl << " is not marked bad";
  }
  if (oldMark != 0) {
    EXPECT_EQ(GetRawFat(uninterrupted, movedLayout, oldMark), 0u) << "the old mark did not stay with its sector";
  }

  UnmarkedStates unmarked(original, disk.image, m, moved, true), emptied(original, disk.image, m, moved, true);
  size_t marked = 0, toOld = 0, smaller = 0;
  const std::string finished = dir.File("finished.img");
  ReplayCrashPoints(original, writes, [&](const std::string& image, const CrashPoint& point) {
    SCOPED_TRACE(testing::Message() << "after " << point.writesApplied << " of " << writes.size() << " writes");
    const DumpEntry markedEntry = *Numbered(SfdiskDump(image), TableNumber(m.part));
    const int rc = FinishOnCopy(image, finished, false);
    if (rc == -1) {
      unmarked.Judge(image, point.writesApplied == 0 || point.writesApplied == writes.size());
      return;
    }
    ASSERT_EQ(rc, kOk) << "the interrupted move was not finished";
    // Marked while the emptied clusters' FAT and directory changes are laid down, before the move's own
    // window: the finish gives the old volume, clean, with those clusters empty.
    if (Numbered(SfdiskDump(finished), TableNumber(m.part))->start == moved.start &&
        markedEntry.size <= moved.size) {
      ++toOld;
      smaller += markedEntry.size < moved.size ? 1 : 0;
      ASSERT_EQ(TheUi().questions.size(), 1u);
      const std::string name = "Partition starting at " + std::to_string(moved.start) + " on " + finished;
      EXPECT_EQ(TheUi().questions[0], "Interrupted move|A move was cut off while it prepared the volume: " + name +
                                          ".\nFinishing completes that preparation: the volume stays FAT with every "
                                          "file,\nand nothing else of the move is done.\nFinish the preparation now?");
      EXPECT_EQ(std::string(enFinishedChangeOutcome()), "The move's preparation of " + name +
                                                            " is completed: the volume stays FAT with every "
                                                            "file.\nNothing else of the move was done.");
      EXPECT_TRUE(emptied.Judge(finished, false));
      return;
    }
    ++marked;
    const VolumeState state = ReadState(finished, m.to, moved.size, Content::Fat16);
    EXPECT_EQ(state.metadata, expected.metadata) << "the finished volume's boot sector, FATs or directories differ";
    EXPECT_EQ(state.files, expected.files) << "a finished file differs from the uninterrupted move's";
    EXPECT_EQ(SfdiskTable(finished), expectedTable);
  });
  std::printf("[ finish   ] a FAT move over bad sectors, %s: %zu writes, %zu crash points: %zu old clean, %zu marked "
              "and finished to the old volume (its clusters over bad targets emptied; %zu of them marked smaller), %zu "
              "marked and finished to the new volume, %zu new clean\n",
              c.name, writes.size(), writes.size() + 1, unmarked.atOld, toOld, smaller, marked, unmarked.atNew);
  EXPECT_GT(toOld, 0u) << "no crash point fell inside the emptying's window";
  EXPECT_EQ(smaller > 0, c.tailLandsOnBad) << "the emptying's window marks the entry smaller exactly when the "
                                              "partition's last sector holds data";
  EXPECT_GT(marked, 2u) << "no crash point fell inside the marked window";
  const FsckReport fsck = FsckFat(finished, m.to, moved.size);
  EXPECT_EQ(fsck.status, 0) << fsck.output;
}

TEST(MoveFinish, AFatMoveThatMetBadSectorsFinishesFromEveryCrashPoint) {
  ReplayBadSectorMove({"data landing on a bad sector, overlapping toward the end", true, true, false});
}

TEST(MoveFinish, AFatMoveWhoseLastClusterLandsOnABadSectorFinishesFromEveryCrashPoint) {
  ReplayBadSectorMove({"the last cluster landing on a bad sector, apart toward the start", false, false, true});
}

// A source whose data lie in every cluster that ends a cylinder, its last one among them, with one of them
// landing on a bad sector: the emptying's window has no sector for its record, and the move is refused
// before anything is written.
TEST(MoveRefusal, NoSectorForTheEmptyingsRecordWritesNothing) {
  const PlannedMove m = PlanMove(Target::Primary, false, false);
  TempDir dir;
  const BuiltDisk disk = BuildMoveDisk(dir.File("disk.img"), Content::Fat16, {"P1"}, false);
  const PlacedPartition& moved = *disk.Find("P1");
  const FatDisk old{disk.image, moved.start, moved.size};
  MkfsFat(disk.image, moved.start, moved.size, 16, "CYLENDS", "-s 1 -f 2");
  const std::vector<uint32_t> ends = FillCylinderEnds(old, MoveDisk::kCyl, dir);
  const RawFatLayout l = ReadRawLayout(old);
  ASSERT_EQ(ends.size(), 12u);
  ASSERT_EQ(ends.back(), l.clusters + 1) << "the last cluster ends the last cylinder";
  const uint32_t dataStart = static_cast<uint32_t>((l.DataOffset() - l.volume) / 512);
  const std::string digest = FileDigest(disk.image);

  FaultyDisk faulty;
  faulty.plan().badSectors = {{m.to + dataStart + ends[3] - 2, kReadFault}};
  ResetUi();
  WriteRecorder recorder;
  DiagnosticCapture log;
  {
    EngineSession engine({disk.image});
    ASSERT_EQ(engine.openCode(), kOk);
    pi* p = RecordOf(engine, m);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(enMove(p, m.to), kFatNoFreeClusters);
  }
  EXPECT_EQ(log.text().find("FatVacate(,,"), std::string::npos) << "the emptying began before the refusal";
  EXPECT_TRUE(recorder.landed().empty()) << recorder.landed().size() << " writes";
  EXPECT_EQ(FileDigest(disk.image), digest);
}

// A move of the extended partition's start rewrites every link of the EPBR chain while the extended
// partition's entry carries the in-progress type. Every crash point shows either a table sfdisk finds sound
// (the old one, or the moved one) or the marked entry, which a fresh engine finishes to the uninterrupted
// move's table; the logical partitions are untouched throughout. A record damaged in both EPBRs is no
// record: nothing is offered and nothing written.
class ExtendedStartFinish : public testing::TestWithParam<std::tuple<bool, bool>> {};

TEST_P(ExtendedStartFinish, FinishesFromEveryCrashPoint) {
  const auto [towardEnd, overlapping] = GetParam();
  const PlannedMove m = PlanMove(Target::ExtendedEdge, towardEnd, overlapping);
  SCOPED_TRACE(MoveName(m, Content::Fat12));
  TempDir dir;
  const BuiltDisk disk = BuildDiskFor(dir.File("disk.img"), m, Content::Fat12);
  const std::string original = dir.File("original.img");
  CopyImage(disk.image, original);
  std::map<std::string, std::string> logicals;
  for (const PlacedPartition& q : disk.parts) logicals[q.name] = RangeDigest(disk.image, q.start, q.size);
  const std::string oldTable = SfdiskTable(disk.image);

  const std::vector<RecordedWrite> writes = RecordedMove(disk.image, m, 32768);
  if (testing::Test::HasFailure()) return;
  const std::string newTable = SfdiskTable(disk.image);
  ASSERT_NE(newTable, oldTable);

  size_t marked = 0;
  bool damageChecked = false;
  const std::string finished = dir.File("finished.img");
  ReplayCrashPoints(original, writes, [&](const std::string& image, const CrashPoint& point) {
    SCOPED_TRACE(testing::Message() << "after " << point.writesApplied << " of " << writes.size() << " writes");
    const int rc = FinishOnCopy(image, finished, false);
    const std::string& judged = rc == -1 ? image : finished;
    if (rc != -1) {
      ++marked;
      ASSERT_EQ(rc, kOk) << "the interrupted move of the extended partition's start was not finished";
      EXPECT_EQ(SfdiskTable(finished), newTable);
    } else {
      const std::string table = SfdiskTable(image);
      EXPECT_TRUE(table == oldTable || table == newTable) << table;
    }
    ExpectTableVerifies(judged);
    for (const PlacedPartition& q : disk.parts) {
      EXPECT_EQ(RangeDigest(judged, q.start, q.size), logicals[q.name]) << q.name << " changed";
    }
    if (rc != -1 && !damageChecked) {
      damageChecked = true;
      const std::string damaged = dir.File("damaged.img");
      CopyImage(image, damaged);
      // A byte of the record's new start, in the code area of both first EPBRs.
      for (uint64_t sect : {m.from, m.to}) {
        WriteBytes(damaged, sect * 512 + 0x10, {static_cast<uint8_t>(ReadBytes(damaged, sect * 512 + 0x10, 1)[0] ^ 0x5A)});
      }
      const std::string before = FileDigest(damaged);
      EXPECT_EQ(FinishOnCopy(damaged, finished, false), kNotSupported);
      EXPECT_EQ(FileDigest(finished), before) << "a refused finish wrote to the disk";
    }
  });
  std::printf("[ finish   ] %s: %zu writes, %zu crash points with the extended partition marked finished\n",
              MoveName(m, Content::Fat12).c_str(), writes.size(), marked);
  EXPECT_GT(marked, 1u) << "no crash point fell inside the marked window";
}

INSTANTIATE_TEST_SUITE_P(Moves, ExtendedStartFinish, testing::Combine(testing::Bool(), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<bool, bool>>& info) {
                           return std::string(std::get<0>(info.param) ? "TowardEnd" : "TowardStart") +
                                  (std::get<1>(info.param) ? "_Overlapping" : "_Disjoint");
                         });

}  // namespace
