// Moves on a faulty disk: bad sectors in the new place (under a used cluster, under the moved system area),
// sectors of the old place that cannot be read before and after the point of no return, writes that fail
// in the table and in the copy. Whatever fails, no data lands on a known bad sector, the engine never
// answers success with changed contents, and the table and the engine's records say what happened.
#include <gtest/gtest.h>

#include <set>

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "engine/fat/fat_vacate.h"
#include "tests/move/move_checks.h"
#include "tests/move/move_disk.h"
#include "tests/support/engine_session.h"
#include "tests/support/faulty_disk.h"
#include "tests/support/raw_fat.h"
#include "tests/support/record_snapshot.h"
#include "tests/support/recording_disk.h"
#include "tests/support/scripted_ui.h"

namespace {

using D = MoveDisk;
constexpr int kReadFault = 50, kWriteFault = 49;

FatDisk VolumeAt(const std::string& image, uint32_t start, uint32_t size) { return FatDisk{image, start, size}; }

// The cluster numbers of the volume whose FAT entry is value (0: free, 0xFFF7: bad).
std::vector<uint32_t> ClustersWith(const FatDisk& v, uint32_t value) {
  RawFatLayout l = ReadRawLayout(v);
  const uint32_t bad = l.fatBits == 12 ? 0xFF7 : 0xFFF7;
  std::vector<uint32_t> found;
  for (uint32_t c = 2; c < l.clusters + 2; ++c) {
    if (GetRawFat(v, l, c) == (value == 0xFFF7 ? bad : value)) found.push_back(c);
  }
  return found;
}

// The absolute sector of the first sector of cluster c of the volume at start.
uint32_t SectorOfCluster(const FatDisk& v, uint32_t start, uint32_t c) {
  RawFatLayout l = ReadRawLayout(v);
  return static_cast<uint32_t>(start + (l.ClusterOffset(c) - l.volume) / 512);
}

uint32_t FirstClusterOf(const FatDisk& v, const std::string& name11) {
  RawFatLayout l = ReadRawLayout(v);
  return Raw16(v.image, FindRawEntry(v, l, name11) + 26);
}

bool Overlaps(uint64_t first, uint64_t count, uint64_t start, uint64_t size) {
  return first < start + size && first + count > start;
}

// Moves on the image with the bad sectors injected once the engine has scanned the disk; the writes that
// reached the disk and the diagnostic lines go to the caller.
int MoveOverBadSectors(const std::string& image, const PlannedMove& m, const std::map<uint32_t, int>& bad,
                       std::vector<RecordedWrite>* landed, std::string* log) {
  ResetUi();
  FaultyDisk faulty;
  WriteRecorder recorder;
  DiagnosticCapture capture;
  int rc = -1;
  {
    EngineSession engine({image});
    EXPECT_EQ(engine.openCode(), kOk);
    faulty.plan().badSectors = bad;
    rc = enMove(RecordAt(engine, m.from), m.to);
  }
  *landed = recorder.landed();
  *log = capture.text();
  return rc;
}

// The P1 FAT16 volume with its files, the rest stamped.
BuiltDisk FatPrimaryDisk(const TempDir& dir) { return BuildMoveDisk(dir.File("disk.img"), Content::Fat16, {"P1"}, false); }

TEST(MoveFaults, BadSectorsOfTheNewPlaceEndUnderEmptiedClustersMarkedBad) {
  TempDir dir;
  const BuiltDisk disk = FatPrimaryDisk(dir);
  const PlannedMove m = PlanMove(Target::Primary, true, false);
  const DiskRecord before = RecordDisk(disk);
  const FatDisk old = VolumeAt(disk.image, D::kP1, D::kPrimarySize);
  // A cluster in the middle of a file, and the lowest free clusters, where emptied data would go first.
  const uint32_t used = FirstClusterOf(old, "FIRST   BIN") + 5;
  std::vector<uint32_t> targets = {used};
  std::vector<uint32_t> free = ClustersWith(old, 0);
  targets.insert(targets.end(), free.begin(), free.begin() + 3);
  std::map<uint32_t, int> bad;
  for (uint32_t c : targets) bad[SectorOfCluster(old, D::kP1, c) - D::kP1 + m.to] = kReadFault;

  // The search for free clusters starts at the lowest one: its state belongs to the run.
  std::vector<RecordedWrite> writes;
  std::string log;
  ASSERT_EQ(MoveOverBadSectors(disk.image, m, bad, &writes, &log), kOk);
  ExpectNoWriteOn(writes, bad);
  // Only the used cluster was emptied: none of the data went onto another cluster over a bad sector.
  size_t vacates = 0;
  for (size_t at = log.find("FatVacate("); at != std::string::npos; at = log.find("FatVacate(", at + 1)) ++vacates;
  EXPECT_EQ(vacates, 1u) << log;
  const FatDisk moved = VolumeAt(disk.image, m.to, D::kPrimarySize);
  std::vector<uint32_t> marked = ClustersWith(moved, 0xFFF7);
  EXPECT_EQ(std::set<uint32_t>(marked.begin(), marked.end()), std::set<uint32_t>(targets.begin(), targets.end()));
  // The FAT and a directory changed with the emptying; the files did not.
  ExpectMoveDone(disk, before, m, /*systemAreaKept=*/false);
}

TEST(MoveFaults, BadSectorUnderTheMovedSystemAreaChangesNothing) {
  struct Case {
    const char* what;
    bool overlapping;
    bool knownToTheVolume;  // a cluster the source already marks bad, else found by the surface test
  };
  for (const Case& c : {Case{"found in the new place", false, false}, Case{"marked in the source", true, true}}) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const BuiltDisk disk = FatPrimaryDisk(dir);
    const PlannedMove m = PlanMove(Target::Primary, true, c.overlapping);
    const FatDisk old = VolumeAt(disk.image, D::kP1, D::kPrimarySize);
    std::map<uint32_t, int> bad;
    if (c.knownToTheVolume) {
      // The free cluster of the old place that the new place's FAT will cover.
      RawFatLayout l = ReadRawLayout(old);
      const uint32_t relative = m.to - m.from + 2;  // in the moved FAT
      const uint32_t cluster = relative - static_cast<uint32_t>((l.DataOffset() - l.volume) / 512) + 2;
      ASSERT_EQ(GetRawFat(old, l, cluster), 0u);
      SetRawFat(old, l, cluster, 0xFFF7);
    } else {
      bad[m.to + 2] = kReadFault;
    }
    const std::string digest = FileDigest(disk.image);

    ResetUi();
    FaultyDisk faulty;
    EngineSession engine({disk.image});
    ASSERT_EQ(engine.openCode(), kOk);
    const std::vector<std::string> records = RecordSnapshot(engine.disk(0));
    faulty.plan().badSectors = bad;
    EXPECT_EQ(enMove(RecordAt(engine, m.from), m.to), kFatBadSectorInArea);
    EXPECT_EQ(RecordSnapshot(engine.disk(0)), records);
    engine.close();
    EXPECT_EQ(FileDigest(disk.image), digest) << "the image changed";
  }
}

TEST(MoveFaults, UnreadableSourceSectorBeforeThePointOfNoReturnUndoesTheMove) {
  TempDir dir;
  const BuiltDisk disk = FatPrimaryDisk(dir);
  const PlannedMove m = PlanMove(Target::Primary, true, false);
  const DiskRecord before = RecordDisk(disk);
  const FatDisk old = VolumeAt(disk.image, D::kP1, D::kPrimarySize);
  const uint32_t unreadable = SectorOfCluster(old, D::kP1, FirstClusterOf(old, "SPLIT   BIN") + 3);

  ResetUi();
  FaultyDisk faulty;
  std::vector<std::string> records;
  {
    EngineSession engine({disk.image});
    ASSERT_EQ(engine.openCode(), kOk);
    faulty.plan().badSectors[unreadable] = kReadFault;
    pi* p = RecordAt(engine, m.from);
    EXPECT_EQ(enMove(p, m.to), kReadFault);
    EXPECT_EQ(p->StartSect, m.from);
    EXPECT_EQ(p->FsKind, kKindFat);
    records = RecordSnapshot(engine.disk(0));
  }
  EXPECT_EQ(DumpText(SfdiskDump(disk.image)), DumpText(before.table));
  EXPECT_EQ(records, RescanSnapshot({disk.image}));
  FsckReport fsck = FsckFat(disk.image, D::kP1, D::kPrimarySize);
  EXPECT_EQ(fsck.status, 0) << fsck.output;
  EXPECT_EQ(ManifestDifferences(before.volumes.at("P1").manifest, ManifestWithoutDualBoot(disk.image, D::kP1)), "");
}

TEST(MoveFaults, UnreadableSourceSectorAfterThePointOfNoReturnIsLoggedAsTheMoveFinishes) {
  TempDir dir;
  const BuiltDisk disk = FatPrimaryDisk(dir);
  AddFillerFile(disk.image, D::kP1, 2500000);
  const PlannedMove m = PlanMove(Target::Primary, false, true);
  const Manifest before = ManifestWithoutDualBoot(disk.image, D::kP1);
  const FatDisk old = VolumeAt(disk.image, D::kP1, D::kPrimarySize);
  // A sector of the filler that the copy reaches only after it has overwritten the old place's start.
  const uint32_t relative = 6000;
  RawFatLayout l = ReadRawLayout(old);
  const uint32_t cluster = relative - static_cast<uint32_t>((l.DataOffset() - l.volume) / 512) + 2;
  ASSERT_NE(GetRawFat(old, l, cluster), 0u);

  ResetUi();
  FaultyDisk faulty;
  DiagnosticCapture log;
  {
    EngineSession engine({disk.image});
    ASSERT_EQ(engine.openCode(), kOk);
    faulty.plan().badSectors[D::kP1 + relative] = kReadFault;
    pi* p = RecordAt(engine, m.from);
    EXPECT_EQ(enMove(p, m.to), kReadFault);
    EXPECT_EQ(p->StartSect, m.to);
    EXPECT_EQ(p->FsKind, kKindFat);
  }
  EXPECT_NE(log.text().find("Sector " + std::to_string(relative) + " of the moved volume cannot be read"),
            std::string::npos)
      << log.text();
  const std::vector<DumpEntry> table = SfdiskDump(disk.image);
  ASSERT_FALSE(table.empty());
  EXPECT_EQ(table[0].start, m.to);
  EXPECT_EQ(table[0].type, 0x04);
  EXPECT_EQ(ReadBytes(disk.image, (uint64_t{m.to} + relative) * 512, 512), std::vector<uint8_t>(512, 0))
      << "the lost sector holds other bytes than zeros";
  FsckReport fsck = FsckFat(disk.image, m.to, D::kPrimarySize);
  EXPECT_EQ(fsck.status, 0) << fsck.output;
  // Only the file that held the lost sector differs.
  auto withoutFiller = [](Manifest manifest, ManifestEntry* filler) {
    for (auto it = manifest.entries.begin(); it != manifest.entries.end(); ++it) {
      if (it->path != "/FILLER.BIN") continue;
      *filler = *it;
      manifest.entries.erase(it);
      break;
    }
    return manifest;
  };
  ManifestEntry fillerBefore, fillerAfter;
  const Manifest after = withoutFiller(ManifestWithoutDualBoot(disk.image, m.to), &fillerAfter);
  EXPECT_EQ(ManifestDifferences(withoutFiller(before, &fillerBefore), after), "");
  EXPECT_EQ(fillerAfter.size, fillerBefore.size);
  EXPECT_NE(fillerAfter.sha256, fillerBefore.sha256);
}

// The write after the first one that reaches the old place (1-based), found by a run without faults.
uint64_t WriteAfterThePointOfNoReturn(const std::string& image, uint32_t from, uint32_t to, uint32_t size) {
  TempDir dir;
  const std::string copy = dir.File("dry.img");
  CopyImage(image, copy);
  WriteRecorder recorder;
  {
    EngineSession engine({copy});
    EXPECT_EQ(enMove(RecordAt(engine, from), to), kOk);
  }
  std::vector<RecordedWrite> writes = recorder.landed();
  for (size_t k = 0; k < writes.size(); ++k) {
    if (writes[k].count > 1 && Overlaps(writes[k].first, writes[k].count, from, size)) return k + 2;
  }
  ADD_FAILURE() << "no write reached the old place";
  return 0;
}

TEST(MoveFaults, FailureAfterTheOldPlaceIsOverwrittenKeepsTheInProgressType) {
  for (Target target : {Target::Primary, Target::MiddleLogical}) {
    const PlannedMove m = PlanMove(target, false, true);
    SCOPED_TRACE(m.part);
    TempDir dir;
    const BuiltDisk disk = BuildMoveDisk(dir.File("disk.img"), Content::Raw, {}, false);
    const uint32_t size = disk.Find(m.part)->size;
    const uint64_t failing = WriteAfterThePointOfNoReturn(disk.image, m.from, m.to, size);

    ResetUi();
    FaultyDisk faulty;
    std::vector<std::string> records;
    {
      EngineSession engine({disk.image});
      ASSERT_EQ(engine.openCode(), kOk);
      pi* p = RecordAt(engine, m.from);
      faulty.plan().failingWrite = failing;
      EXPECT_EQ(enMove(p, m.to), kWriteFault);
      EXPECT_EQ(p->FsKind, kKindInProgress);
      EXPECT_EQ(p->SysType, 0x3C);
      EXPECT_EQ(p->OpsAllowed, 0);
      EXPECT_EQ(p->StartSect, m.to);
      EXPECT_EQ(PiEnd(*p), uint64_t{m.from} + size) << "the record does not span both places";
      records = TableSnapshot(engine.disk(0));
    }
    int openCode = -1;
    EXPECT_EQ(records, RescanSnapshot({disk.image}, &openCode, true));
    EXPECT_EQ(openCode, kOk);
    EngineSession rescan({disk.image});
    pi* q = RecordAt(rescan, m.to);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->FsKind, kKindInProgress);
    EXPECT_EQ(q->OpsAllowed, 0) << "a partition left marked offers operations after a rescan";
  }
}

// An unformatted partition may hold anything this engine cannot read: every sector moves, as it is.
TEST(MoveFaults, UnformattedPartitionMovesEverySectorAndStopsAtItsFirstFailedTransfer) {
  for (bool failing : {false, true}) {
    SCOPED_TRACE(failing ? "unreadable first sector" : "sound disk");
    TempDir dir;
    const BuiltDisk disk = BuildMoveDisk(dir.File("disk.img"), Content::Raw, {}, false);
    WriteMoveTable(disk.image, false, 0x06, 0x07);
    std::vector<uint8_t> first = StampOf(5, 0);
    first[510] = first[511] = 0;  // no boot signature: unformatted
    WriteBytes(disk.image, uint64_t{D::kP1} * 512, first);
    const PlannedMove m = PlanMove(Target::Primary, true, false);
    const std::string digest = FileDigest(disk.image);

    ResetUi();
    FaultyDisk faulty;
    WriteRecorder recorder;
    {
      EngineSession engine({disk.image});
      ASSERT_EQ(engine.openCode(), kOk);
      pi* p = RecordAt(engine, m.from);
      ASSERT_NE(p->Flags & kPiUnformatted, 0);
      if (failing) faulty.plan().badSectors[D::kP1] = kReadFault;
      EXPECT_EQ(enMove(p, m.to), failing ? kReadFault : kOk);
    }
    if (failing) {
      EXPECT_EQ(FileDigest(disk.image), digest);
      // Besides the table, only the free sectors that took the finish record, which get their contents back.
      const uint32_t record = m.to + D::kPrimarySize - 2;
      for (const RecordedWrite& w : recorder.landed()) {
        EXPECT_TRUE(w.first == 0 || (w.first >= record && w.first + w.count <= record + 2))
            << "a write at " << w.first << " other than the table's or the record's";
      }
    } else {
      EXPECT_EQ(ReadBytes(disk.image, uint64_t{m.to} * 512, 512), first) << "the first sector changed";
      EXPECT_EQ(StampDifferences(disk.image, m.to, D::kPrimarySize, 11, std::nullopt), std::vector<uint32_t>{0})
          << "sectors after the first did not move";
      const std::vector<DumpEntry> table = SfdiskDump(disk.image);
      EXPECT_EQ(table[0].start, m.to);
      EXPECT_EQ(table[0].type, 0x01) << "the type of an unformatted partition follows its size";
    }
  }
}

TEST(MoveFaults, FailingTableWriteLeavesTheTableAsItWas) {
  struct Case {
    Target target;
    bool towardEnd, overlapping;
    uint64_t identicalUpTo;  // failing writes up to this one leave the whole image as it was
    uint64_t lastTableWrite;
  };
  // Each move of a partition first writes its finish record into free sectors, whose contents a failed
  // move gives back. Primary toward the end: the record's two sectors at the top of the new place, the
  // widened entry, then the in-progress type. Logical toward the start: the displaced sectors and the record
  // in front of the old place, then the new EPBR (marked), then the link to it. The extended partition's
  // start: the type, the new first EPBR, the entry, the link entries; its undo also gives the sector of the
  // new first EPBR its old contents back.
  for (const Case& c : {Case{Target::Primary, true, false, 4, 4}, Case{Target::MiddleLogical, false, true, 3, 4},
                        Case{Target::ExtendedEdge, false, false, 6, 6}}) {
    const PlannedMove m = PlanMove(c.target, c.towardEnd, c.overlapping);
    const bool edge = c.target == Target::ExtendedEdge;
    for (uint64_t k = 1; k <= c.lastTableWrite; ++k) {
      SCOPED_TRACE(testing::Message() << m.part << ", failing write " << k);
      TempDir dir;
      const BuiltDisk disk = BuildMoveDisk(dir.File("disk.img"), Content::Raw, {}, edge);
      const std::string digest = FileDigest(disk.image);
      const std::vector<std::string> table = RescanSnapshot({disk.image}, nullptr, true);
      const std::string dump = DumpText(SfdiskDump(disk.image));

      ResetUi();
      FaultyDisk faulty;
      std::vector<std::string> records;
      {
        EngineSession engine({disk.image});
        ASSERT_EQ(engine.openCode(), kOk);
        faulty.plan().failingWrite = k;
        EXPECT_EQ(enMove(RecordAt(engine, m.from, edge), m.to), kWriteFault);
        records = TableSnapshot(engine.disk(0));
      }
      if (k <= c.identicalUpTo) {
        EXPECT_EQ(FileDigest(disk.image), digest) << "the image changed";
      }
      EXPECT_EQ(DumpText(SfdiskDump(disk.image)), dump);
      EXPECT_EQ(RescanSnapshot({disk.image}, nullptr, true), table);
      EXPECT_EQ(records, table) << SnapshotDifferences(table, records);
    }
  }
}

TEST(MoveFaults, MarksOfEmptiedClustersAreTakenBackWhenTheCopyFails) {
  TempDir dir;
  const BuiltDisk disk = FatPrimaryDisk(dir);
  const PlannedMove m = PlanMove(Target::Primary, true, false);
  const DiskRecord before = RecordDisk(disk);
  const FatDisk old = VolumeAt(disk.image, D::kP1, D::kPrimarySize);
  // Bad sectors of the new place under two used clusters and a free one; the copy after the emptying
  // then meets a sector of the old place that cannot be read.
  std::map<uint32_t, int> bad;
  const uint32_t used = FirstClusterOf(old, "FIRST   BIN") + 5;
  for (uint32_t c : {used, used + 1, ClustersWith(old, 0).front()}) {
    bad[SectorOfCluster(old, D::kP1, c) - D::kP1 + m.to] = kReadFault;
  }
  bad[SectorOfCluster(old, D::kP1, FirstClusterOf(old, "SPLIT   BIN") + 3)] = kReadFault;

  std::vector<RecordedWrite> writes;
  std::string log;
  EXPECT_EQ(MoveOverBadSectors(disk.image, m, bad, &writes, &log), kReadFault);
  EXPECT_NE(log.find("FatVacate("), std::string::npos) << "nothing was emptied before the copy";
  EXPECT_NE(log.find("Restoring original bad clusters"), std::string::npos);
  EXPECT_TRUE(ClustersWith(old, 0xFFF7).empty()) << "marks of this move stayed in the volume";
  EXPECT_EQ(DumpText(SfdiskDump(disk.image)), DumpText(before.table));
  FsckReport fsck = FsckFat(disk.image, D::kP1, D::kPrimarySize);
  EXPECT_EQ(fsck.status, 0) << fsck.output;
  EXPECT_EQ(ManifestDifferences(before.volumes.at("P1").manifest, ManifestWithoutDualBoot(disk.image, D::kP1)), "");
  ExpectNoWriteOn(writes, bad);
}

}  // namespace
