/*
 * Plans each move of the move tests from a fixed table of destinations, builds and snapshots the
 * disk, makes the move through the engine and checks the result. PlanMove picks a destination from
 * kRows and BuildDiskFor builds the disk. RecordDisk must snapshot it before the move,
 * RecordedMove makes the move while recording the writes that land, and ExpectMoveDone then
 * compares the table, the moved contents and the untouched partitions with the snapshot.
 * FinishEveryMarkedCut replays every prefix of the recorded writes and checks that an interrupted
 * move can be finished.
 */
#include "tests/move/move_checks.h"

#include <gtest/gtest.h>

#include <sstream>

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "engine/move/fat_move.h"
#include "tests/support/fat_fixtures.h"
#include "tests/support/faulty_disk.h"
#include "tests/support/notice_capture.h"
#include "tests/support/raw_fat.h"
#include "tests/support/scripted_ui.h"

namespace {

using D = MoveDisk;
// One cylinder in sectors, the unit of every destination below.
constexpr uint32_t C = D::kCyl;

// A target's destinations: the four starts PlanMove chooses between by direction and by overlap
// with the old place.
struct Row {
  Target target;
  const char* part;
  uint32_t from;
  uint32_t startOverlapping, startDisjoint, endOverlapping, endDisjoint;
};

// Primary and extended destinations are whole cylinders, while every logical one sits 63 sectors
// past a cylinder boundary.
constexpr Row kRows[] = {
    {Target::Primary, "P1", D::kP1, 16 * C, 4 * C, 24 * C, 40 * C},
    {Target::FirstLogical, "L5", D::kL5, 56 * C + 63, 44 * C + 63, 64 * C + 63, 76 * C + 63},
    {Target::MiddleLogical, "L6", D::kL6, 96 * C + 63, 84 * C + 63, 104 * C + 63, 116 * C + 63},
    // Toward the end the last logical partition leaves the extended partition, which grows with it.
    {Target::LastLogical, "L7", D::kL7, 136 * C + 63, 124 * C + 63, 144 * C + 63, 160 * C + 63},
    // The extended partition's start: one cylinder, or onto L6's EPBR (toward the end).
    {Target::ExtendedEdge, "EXT", D::kExt, 59 * C, 40 * C, 61 * C, 100 * C},
};

// Reads a little-endian 32-bit value. The top byte is widened first so that shifting it by 24
// cannot overflow an int. Example: bytes 3F 00 00 00 give 63.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& b, size_t from, size_t to) {
  return std::vector<uint8_t>(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(to));
}

// Checks one moved FAT volume against its snapshot: fsck, the file manifest, optionally the system
// area, then the boot sector and both Dual Boot files.
void ExpectVolumeMoved(const std::string& image, const PlacedPartition& p, uint32_t at, const VolumeRecord& was,
                       bool systemAreaKept) {
  SCOPED_TRACE(p.name + " at its new place " + std::to_string(at));
  FsckReport fsck = FsckFat(image, at, p.size);
  EXPECT_EQ(fsck.status, 0) << fsck.output;
  std::string differences = ManifestDifferences(was.manifest, ManifestWithoutDualBoot(image, at));
  EXPECT_TRUE(differences.empty()) << differences;
  if (systemAreaKept) {
    EXPECT_TRUE(SystemArea(image, at) == was.systemArea) << "the reserved sectors, FATs or root directory changed";
  }

  std::vector<uint8_t> boot = ReadBytes(image, uint64_t{at} * 512, 512);
  // A logical volume keeps the hidden-sectors value it had, while a primary one must now hold its
  // new absolute start.
  const uint32_t hidden = p.logical ? Le32(was.bootSector, 28) : at;
  EXPECT_EQ(Le32(boot, 28), hidden) << "hidden-sectors field";
  for (size_t i = 0; i < 512; ++i) {
    // Bytes 28 to 31 are the hidden-sectors field checked just above. Every other byte must be as
    // before, and only the first difference is reported.
    if (i >= 28 && i < 32) continue;
    if (boot[i] != was.bootSector[i]) {
      ADD_FAILURE() << "boot sector byte " << i << " changed";
      break;
    }
  }
  // Each Dual Boot file must begin with the moved boot sector, hidden-sectors field included, and
  // keep the rest of its bytes. A size mismatch ends the whole check through ASSERT_EQ.
  for (auto [path, before] : {std::pair{kDualBootOs2, &was.dualBootOs2}, std::pair{kDualBootDos, &was.dualBootDos}}) {
    std::vector<uint8_t> now = ReadVolumeFile(image, at, path);
    ASSERT_EQ(now.size(), before->size()) << path;
    EXPECT_TRUE(Slice(now, 0, 512) == boot) << path << " does not start with the moved boot sector";
    EXPECT_TRUE(Slice(now, 512, now.size()) == Slice(*before, 512, before->size())) << path << " changed after its "
                                                                                        "first sector";
  }
}

}  // namespace

// Maps "P1" to 1 and a logical name to its digit, e.g. "L6" to 6.
int TableNumber(const std::string& part) {
  if (part == "P1") return 1;
  return part[1] - '0';
}

// Returns the first dump entry with that number, or null.
const DumpEntry* Numbered(const std::vector<DumpEntry>& dump, int number) {
  for (const DumpEntry& e : dump) {
    if (e.number == number) return &e;
  }
  return nullptr;
}

// Finds the target's row and picks one of its four starts. Example: Primary toward the end,
// overlapping, gives 24 * C. An unknown target records a failure and yields a default PlannedMove.
PlannedMove PlanMove(Target target, bool towardEnd, bool overlapping) {
  for (const Row& r : kRows) {
    if (r.target != target) continue;
    PlannedMove m;
    m.target = target;
    m.towardEnd = towardEnd;
    m.overlapping = overlapping;
    m.part = r.part;
    m.from = r.from;
    m.to = towardEnd ? (overlapping ? r.endOverlapping : r.endDisjoint)
                     : (overlapping ? r.startOverlapping : r.startDisjoint);
    return m;
  }
  ADD_FAILURE() << "no such move";
  return {};
}

// Example: an ExtendedEdge move toward the start by one cylinder on Fat16 gives
// "ExtendedEdge_TowardStart_OneCylinder_Fat16".
std::string MoveName(const PlannedMove& m, Content content) {
  const bool edge = m.target == Target::ExtendedEdge;
  return std::string(TargetName(m.target)) + (m.towardEnd ? "_TowardEnd_" : "_TowardStart_") +
         (edge ? (m.overlapping ? "OneCylinder_" : "Far_") : (m.overlapping ? "Overlapping_" : "Disjoint_")) +
         ContentName(content);
}

// A move of the extended partition's start uses the layout without L5 and gives the content to L6
// and L7. Any other move gives it to the moved partition only.
BuiltDisk BuildDiskFor(const std::string& image, const PlannedMove& m, Content content) {
  const bool edge = m.target == Target::ExtendedEdge;
  return BuildMoveDisk(image, content, edge ? std::vector<std::string>{"L6", "L7"} : std::vector<std::string>{m.part},
                       edge);
}

// Returns the first record of engine.all(0) at start that is neither an EPBR nor free space and
// whose extended-ness matches the flag, or null.
pi* RecordAt(const EngineSession& engine, uint32_t start, bool extended) {
  for (pi* p : engine.all(0)) {
    if (p->StartSect == start && p->FsKind != kKindEpbr && p->FsKind != kKindFree &&
        (p->FsKind == kKindExtended) == extended) {
      return p;
    }
  }
  return nullptr;
}

pi* RecordOf(const EngineSession& engine, const PlannedMove& m) {
  return RecordAt(engine, m.from, m.target == Target::ExtendedEdge);
}

// A write covers the sectors [first, first + count). The sum is taken in 64 bits so it cannot
// wrap.
void ExpectNoWriteOn(const std::vector<RecordedWrite>& writes, const std::map<uint32_t, int>& sectors) {
  for (const RecordedWrite& w : writes) {
    for (const auto& [s, code] : sectors) {
      EXPECT_FALSE(w.first <= s && s < uint64_t{w.first} + w.count) << "a write reached bad sector " << s;
    }
  }
}

// Only the partition named by the move gets a new start. An "EXT" move matches no placed
// partition, so every partition keeps its place.
uint32_t NewStartOf(const PlacedPartition& p, const PlannedMove& m) { return p.name == m.part ? m.to : p.start; }

uint32_t HiddenSectors(const std::string& image, uint32_t start) {
  return Le32(ReadBytes(image, uint64_t{start} * 512 + 28, 4), 0);
}

// Every partition gets a digest. FAT partitions also keep their manifest, system area, boot sector
// and both Dual Boot files, and the OS/2 file is checked for its expected size.
DiskRecord RecordDisk(const BuiltDisk& disk) {
  DiskRecord r;
  r.table = SfdiskDump(disk.image);
  for (const PlacedPartition& p : disk.parts) {
    r.digests[p.name] = RangeDigest(disk.image, p.start, p.size);
    if (p.content == Content::Raw) continue;
    VolumeRecord v;
    v.manifest = ManifestWithoutDualBoot(disk.image, p.start);
    v.systemArea = SystemArea(disk.image, p.start);
    v.bootSector = ReadBytes(disk.image, uint64_t{p.start} * 512, 512);
    v.dualBootOs2 = ReadVolumeFile(disk.image, p.start, kDualBootOs2);
    v.dualBootDos = ReadVolumeFile(disk.image, p.start, kDualBootDos);
    EXPECT_EQ(v.dualBootOs2.size(), kDualBootBytes);
    r.volumes[p.name] = std::move(v);
  }
  return r;
}

// For an extended-start move, only the extended entry changes: its start becomes m.to and its end
// stays, so its size grows by as much as its start falls. Otherwise the moved entry's start
// becomes m.to, and the extended entry is widened to cover the moved partition and, for logical
// targets, its EPBR one track before m.to.
std::vector<DumpEntry> ExpectedTable(const std::vector<DumpEntry>& before, const PlannedMove& m, uint32_t size) {
  std::vector<DumpEntry> out = before;
  for (DumpEntry& e : out) {
    const bool extended = e.type == 0x05;
    if (m.target == Target::ExtendedEdge) {
      if (extended) {
        e.size = e.start + e.size - m.to;
        e.start = m.to;
      }
      continue;
    }
    if (e.start == m.from && !extended) e.start = m.to;
    if (extended) {
      // The old end is taken before the start moves, so pulling the start back to the EPBR never
      // shortens the far end.
      const uint64_t end = e.start + e.size;
      const uint64_t epbr = m.to - D::kTrack;
      if (m.target != Target::Primary && epbr < e.start) e.start = epbr;
      const uint64_t movedEnd = uint64_t{m.to} + size;
      // The end becomes the later of the old end and the moved partition's end, as when the last
      // logical partition moves toward the end.
      e.size = (movedEnd > end ? movedEnd : end) - e.start;
    }
  }
  return out;
}

void ExpectMoveDone(const BuiltDisk& disk, const DiskRecord& before, const PlannedMove& m, bool systemAreaKept) {
  const PlacedPartition* moved = disk.Find(m.part);
  // The size is 0 when no partition is named m.part, as for an extended-start move, where no
  // partition's data moves.
  const uint32_t size = moved != nullptr ? moved->size : 0;
  EXPECT_EQ(DumpText(SfdiskDump(disk.image)), DumpText(ExpectedTable(before.table, m, size)));
  for (const PlacedPartition& p : disk.parts) {
    const uint32_t at = NewStartOf(p, m);
    // An unmoved partition must hash as in the snapshot, and a FAT one must also pass fsck.
    if (at == p.start) {
      EXPECT_EQ(RangeDigest(disk.image, p.start, p.size), before.digests.at(p.name)) << p.name << " changed";
      if (p.content != Content::Raw) {
        FsckReport fsck = FsckFat(disk.image, p.start, p.size);
        EXPECT_EQ(fsck.status, 0) << p.name << ":\n" << fsck.output;
      }
    } else if (p.content == Content::Raw) {
      // Sector 0 of a moved logical partition keeps its stamp's hidden-sectors value, while a
      // primary one must show its new start.
      const uint32_t hidden = p.logical ? Le32(StampOf(p.seed, 0), 28) : at;
      std::vector<uint32_t> differ = StampDifferences(disk.image, at, p.size, p.seed, hidden);
      // gtest builds this message only on failure, so front() is reached only when differ is
      // non-empty.
      EXPECT_TRUE(differ.empty()) << p.name << ": " << differ.size() << " sectors differ at the new place, the first "
                                  << differ.front();
    } else {
      ExpectVolumeMoved(disk.image, p, at, before.volumes.at(p.name), systemAreaKept);
    }
  }
}

size_t FinishEveryMarkedCut(const std::string& original, const std::vector<RecordedWrite>& writes,
                            const std::string& finished, const std::function<void(const std::string& finished)>& check) {
  size_t marked = 0;
  // Each call gets the image after one prefix of the writes. A cut with no marked partition
  // returns -1 and is neither finished nor counted, and a failed ASSERT leaves only that cut's
  // callback.
  ReplayCrashPoints(original, writes, [&](const std::string& image, const CrashPoint& point) {
    SCOPED_TRACE(testing::Message() << "after " << point.writesApplied << " of " << writes.size() << " writes");
    const int rc = FinishInterruptedOnCopy(image, finished);
    if (rc == -1) return;
    ++marked;
    ASSERT_EQ(rc, kOk) << "the interrupted move was not finished";
    check(finished);
  });
  return marked;
}

std::function<int(EngineSession& engine)> MoveTellingNotices(const PlannedMove& m, std::string* told) {
  // The NoticeCapture lives only for this call, so *told holds just this move's disk-problem
  // notices. A missing record gives kPartitionNotFound without any move.
  return [m, told](EngineSession& engine) {
    NoticeCapture notices;
    pi* p = RecordOf(engine, m);
    const int rc = p != nullptr ? enMove(p, m.to) : kPartitionNotFound;
    *told = notices.Text(sorvane::Notice::DiskProblem);
    return rc;
  };
}

std::vector<RecordedWrite> RecordedMove(const std::string& image, const PlannedMove& m, uint32_t runBytes) {
  // The UI is reset first so earlier tests leave no answers behind.
  ResetUi();
  SetFatMoveRunBytes(runBytes);
  WriteRecorder recorder;
  {
    EngineSession engine({image});
    EXPECT_EQ(engine.openCode(), kOk);
    pi* p = engine.openCode() == kOk ? RecordOf(engine, m) : nullptr;
    EXPECT_NE(p, nullptr);
    if (p != nullptr) {
      EXPECT_EQ(enMove(p, m.to), kOk);
    }
  }
  SetFatMoveRunBytes(0);
  return recorder.landed();
}

void MakeBadSectorMove(const BadSectorCase& c, const TempDir& dir, BadSectorMove* out) {
  out->m = PlanMove(Target::Primary, c.towardEnd, c.overlapping);
  const PlannedMove& m = out->m;
  out->disk = BuildMoveDisk(dir.File("disk.img"), Content::Fat16, {"P1"}, false);
  const PlacedPartition& moved = *out->disk.Find("P1");
  const FatDisk old{out->disk.image, moved.start, moved.size};
  const RawFatLayout l = ReadRawLayout(old);
  // With one sector per cluster, cluster n sits at sector dataStart + n - 2 of the volume, and
  // every bad sector below is placed by that rule.
  ASSERT_EQ(l.sectorsPerCluster, 1u);
  // DataOffset() and volume are byte offsets, so their difference divided by 512 is the data
  // area's first sector within the volume.
  const uint32_t dataStart = static_cast<uint32_t>((l.DataOffset() - l.volume) / 512);
  std::vector<uint32_t> badAtNewPlace;  // of the clusters landing on bad sectors, those whose sector there fails
  if (c.tailLandsOnBad) {
    ASSERT_EQ(dataStart + l.clusters, moved.size) << "the data area should end at the partition's end";
    PutFileInLastCluster(old, "::/TAIL.DAT", std::string(300, 't'), dir);
    // Clusters count from 2, so the last one is numbered l.clusters + 1. Its sector at the new
    // place is made unreadable, so the file in it must be moved out first.
    out->landOnBad = badAtNewPlace = {l.clusters + 1u};
  } else {
    // A cluster the source marks bad (its sector unreadable) lands on a cluster that holds data, which is
    // emptied first, and two free clusters near the end land on bad sectors past the old end.
    const uint32_t distance = m.to - m.from, landsOn = 12, oldBad = landsOn + distance;
    ASSERT_NE(GetRawFat(old, l, landsOn), 0u) << "the cluster it lands on should hold data";
    ASSERT_EQ(GetRawFat(old, l, oldBad), 0u);
    // 0xFFF7 is the FAT16 bad-cluster value.
    SetRawFat(old, l, oldBad, 0xFFF7);
    out->oldMark = oldBad;
    out->bad[moved.start + dataStart + oldBad - 2] = kReadFault;
    // These two clusters are free, so they need no emptying, though their new sectors fail.
    badAtNewPlace = {l.clusters - 2, l.clusters - 6};
    for (uint32_t cl : badAtNewPlace) ASSERT_EQ(GetRawFat(old, l, cl), 0u);
    out->landOnBad = {landsOn, l.clusters - 2, l.clusters - 6};
  }
  // Each listed cluster's sector at the new place is made unreadable, by the
  // one-sector-per-cluster rule.
  for (uint32_t cl : badAtNewPlace) out->bad[m.to + dataStart + cl - 2] = kReadFault;
}
