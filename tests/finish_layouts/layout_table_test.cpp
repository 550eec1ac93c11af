// Every change kind, cut off after each of its writes, on disks laid out four ways (layout_disks.h). Each
// change is recorded once, its writes landing in memory; then every crash point is the image before the
// change with the first k writes on it. Where a partition carries the in-progress type, a fresh engine must
// offer to finish the change and, the user answering Yes, finish it (in memory: ScratchWrites); the disk
// that leaves, and every crash point without a mark, must be the disk before the change or the one after
// it (or, for a move that takes the extended partition's start along first, the disk between the two),
// sound as the outside readers see it (disk_judge.h); a disk left between the two is told to the user, at
// the finish or at the next start, as a logical partition not moved. One line per layout and change says
// what the crash points gave: how many were marked, finished clean or refused (with the first refusal's
// reason), and which disk the others were.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "engine/api/engine.h"
#include "engine/api/notices.h"
#include "engine/api/result_codes.h"
#include "tests/finish_layouts/disk_judge.h"
#include "tests/finish_layouts/layout_disks.h"
#include "tests/support/engine_session.h"
#include "tests/support/notice_capture.h"
#include "tests/support/recording_disk.h"
#include "tests/support/scripted_ui.h"

namespace {

enum class Change { Move, MoveExtendedStart, Resize, Convert };

struct Operation {
  const char* name;
  Change change;
  const char* volume;  // "P1", "L1" ...; the extended partition for a move of its start
  int units;           // how far a move goes, or how much a resize adds, in the layout's units
  Variant variant = Variant::Plain;
  bool ontoSecondEpbr = false;  // a move of the extended partition's start onto L2's EPBR
  // The move takes the extended partition's start along first, as a change of its own: the disk between the
  // two is sound too.
  bool extendedStartFirst = false;
};

const Operation kOperations[] = {
    {"MoveP1TowardStart", Change::Move, "P1", -1},
    {"MoveP1TowardEnd", Change::Move, "P1", 1},
    // Toward the start the extended partition's start goes first, with the first EPBR.
    {"MoveL1TowardStart", Change::Move, "L1", -1, Variant::Plain, false, true},
    {"MoveL1TowardEnd", Change::Move, "L1", 1},
    {"MoveL2TowardStart", Change::Move, "L2", -1},
    {"MoveL2TowardEnd", Change::Move, "L2", 1},
    {"MoveL3TowardStart", Change::Move, "L3", -1},
    {"MoveL3TowardEnd", Change::Move, "L3", 1},
    // A first EPBR made at the new start, in front of the one that holds L1.
    {"MoveExtendedStartTowardStart", Change::MoveExtendedStart, "", -1},
    // The extended partition beginning with free space: its first EPBR made again at the new start, or
    // the EPBR already at the new start made the first.
    {"EmptyFirstEpbrMoveExtendedStartTowardStart", Change::MoveExtendedStart, "", -1, Variant::EmptyFirstEpbr},
    {"EmptyFirstEpbrMoveExtendedStartTowardEnd", Change::MoveExtendedStart, "", 1, Variant::EmptyFirstEpbr},
    {"EmptyFirstEpbrMoveExtendedStartOntoTheNextEpbr", Change::MoveExtendedStart, "", 0, Variant::EmptyFirstEpbr, true},
    {"ShrinkFatL1", Change::Resize, "L1", -1},
    {"GrowFatL1", Change::Resize, "L1", 1},
    {"ShrinkFatL2", Change::Resize, "L2", -1},
    {"GrowFatL2", Change::Resize, "L2", 1},
    {"ShrinkHpfsL1", Change::Resize, "L1", -1, Variant::HpfsL1},
    {"GrowHpfsL1", Change::Resize, "L1", 1, Variant::HpfsL1},
    {"ShrinkHpfsL2", Change::Resize, "L2", -1, Variant::HpfsL2},
    {"GrowHpfsL2", Change::Resize, "L2", 1, Variant::HpfsL2},
    {"ConvertL1", Change::Convert, "L1", 0},
    {"ConvertL2", Change::Convert, "L2", 0},
};

// A layout and whether the engine runs with /IPE.
struct Run {
  Layout layout;
  bool ipe;
};
const Run kRuns[] = {{Layout::CylinderGrid, true},
                     {Layout::CylinderGrid, false},
                     {Layout::Sfdisk1MiB, true},
                     {Layout::SfdiskOffGrid, true},
                     {Layout::Heads255, true}};

struct Cell {
  Run run;
  Operation op;
};

std::string CellName(const Cell& c) {
  return std::string(LayoutName(c.run.layout)) + (c.run.ipe ? "_IPE_" : "_") + c.op.name;
}

void PrintTo(const Cell& c, std::ostream* os) { *os << CellName(c); }

std::vector<Cell> AllCells() {
  std::vector<Cell> cells;
  for (const Run& run : kRuns) {
    for (const Operation& op : kOperations) cells.push_back({run, op});
  }
  return cells;
}

std::vector<std::string> Switches(const Run& run) {
  return run.ipe ? std::vector<std::string>{"/IPE"} : std::vector<std::string>{};
}

// What the crash points of one cell gave.
struct Tally {
  size_t writes = 0, points = 0, marked = 0, offered = 0, finishedClean = 0, refused = 0;
  // Of the offered: finishes that complete a conversion's or a move's preparation only, and that undo a
  // shrink's moves.
  size_t preparations = 0, undos = 0;
  size_t unmarkedOld = 0, unmarkedBetween = 0, unmarkedNew = 0, faulty = 0;
  std::string firstRefusal, firstFault;
};

// Runs the operation on the listed partition; answers the engine's code.
int RunChange(const Cell& c, const LayoutDisk& disk, const EngineSession& engine) {
  const uint32_t u = disk.plan.unit;
  pi* target = nullptr;
  for (pi* q : engine.all(0)) {
    const bool extended = q->FsKind == kKindExtended;
    if (c.op.change == Change::MoveExtendedStart ? extended
                                                 : !extended && q->FsKind != kKindEpbr &&
                                                       q->StartSect == disk.Named(c.op.volume).place.start) {
      target = q;
    }
  }
  if (target == nullptr) {
    ADD_FAILURE() << "the engine lists no partition to change";
    return -1;
  }
  switch (c.op.change) {
    case Change::Move:
      return enMove(target, target->StartSect + static_cast<uint32_t>(c.op.units * static_cast<int64_t>(u)));
    case Change::MoveExtendedStart: {
      if (!c.op.ontoSecondEpbr) {
        return enMove(target, target->StartSect + static_cast<uint32_t>(c.op.units * static_cast<int64_t>(u)));
      }
      for (pi* q : engine.all(0)) {
        if (q->FsKind != kKindEpbr && q->StartSect == disk.Named("L2").place.start) return enMove(target, q->TableSect);
      }
      ADD_FAILURE() << "L2 is not listed";
      return -1;
    }
    case Change::Resize: {
      // A shrink one unit smaller, or as near above it as the FAT's layout allows (a small FAT must have the
      // size another system would give it): a refused size writes nothing.
      const uint32_t size = target->NumSects, cyl = target->CylSects;
      int rc = kFatSizeIncompatible;
      for (uint32_t more = 0; rc == kFatSizeIncompatible && more < 4; ++more) {
        rc = enResize(target, size + static_cast<uint32_t>(c.op.units * static_cast<int64_t>(u)) + more * cyl);
        if (c.op.units > 0) break;
      }
      return rc;
    }
    case Change::Convert: {
      ConvertOptions options{7, 2};
      return enConvert(target, &options);
    }
  }
  return -1;
}

// The writes of the change on the disk, which stays as it is: they land in memory.
std::vector<RecordedWrite> RecordChange(const Cell& c, const LayoutDisk& disk) {
  ScratchWrites scratch;
  WriteRecorder recorder;
  ResetUi();
  std::vector<std::string> args{disk.image};
  for (const std::string& s : Switches(c.run)) args.push_back(s);
  EngineSession engine(args);
  EXPECT_EQ(engine.openCode(), kOk);
  if (engine.openCode() != kOk) return {};
  // The geometry the engine reads from the table, or by the disk's size where the table gives none.
  EXPECT_EQ(engine.disk(0)->Heads, disk.plan.heads);
  EXPECT_EQ(engine.disk(0)->SectsPerTrack, 63);
  const int rc = RunChange(c, disk, engine);
  EXPECT_EQ(rc, kOk) << "the change itself failed";
  return rc == kOk ? recorder.landed() : std::vector<RecordedWrite>{};
}

// Applies writes to the image; answers what they overwrote, to be put back in the reverse order.
std::vector<RecordedWrite> ApplyKeepingOld(const std::string& image, const std::vector<RecordedWrite>& writes) {
  std::vector<RecordedWrite> old;
  for (const RecordedWrite& w : writes) {
    RecordedWrite was = w;
    was.bytes = ReadBytes(image, uint64_t{w.first} * 512, uint64_t{w.count} * 512);
    old.push_back(std::move(was));
    ApplyWrite(image, w, w.count);
  }
  return old;
}

void PutBack(const std::string& image, const std::vector<RecordedWrite>& old) {
  for (auto it = old.rbegin(); it != old.rend(); ++it) ApplyWrite(image, *it, it->count);
}

// Why the engine refused, without the disk's and the partition's names.
std::string Reason(const std::string& said) {
  const std::string lead = "cannot be finished: ";
  const size_t from = said.find(lead);
  const size_t to = said.find("; the partition is left as it is");
  if (from == std::string::npos || to == std::string::npos || to < from) return said;
  return said.substr(from + lead.size(), to - from - lead.size());
}

void NoteFault(Tally* t, size_t point, const std::string& what) {
  if (t->faulty++ == 0) t->firstFault = "after " + std::to_string(point) + " writes: " + what;
}

// What the judge found, and a disk between the table before and the one after where the change has none.
std::string Faults(const Cell& c, const DiskVerdict& v) {
  if (v.table == TableIs::Between && !c.op.extendedStartFirst) return v.faults + "the extended partition moved alone\n";
  return v.faults;
}

// A move that takes the extended partition's start along first and stops between its two steps leaves a disk
// between the two tables: the user must learn that the logical partition was not moved, at the finish or at
// the next start (told: what the engine said), and nowhere else.
std::string FirstStepTelling(const Cell& c, const DiskVerdict& v, const std::string& told) {
  const bool between = c.op.extendedStartFirst && v.table == TableIs::Between;
  const bool said = told.find("; the logical partition was not moved") != std::string::npos;
  if (between && !said) return "the logical partition was not moved, and the user was not told\n";
  if (!between && said) return "the user was told that the logical partition was not moved\n";
  return "";
}

// One crash point: the image holds the change's first `point` writes, which wrote `written`.
void JudgeCrashPoint(const Cell& c, const std::string& image, size_t point, const WrittenSectors& written,
                     DiskJudge& judge, Tally* t) {
  int rc = -1;
  bool offered = false;
  std::string refusal, told;
  std::vector<RecordedWrite> finish;
  {
    // The finish's writes land in memory and are recorded on their way.
    ScratchWrites scratch;
    WriteRecorder recorder;
    NoticeCapture notices;
    rc = FinishInterruptedOn(image, Switches(c.run));
    offered = TheUi().questions.size() == 1;
    if (offered) {
      t->preparations += TheUi().questions[0].find("while it prepared the volume") != std::string::npos ? 1 : 0;
      t->undos += TheUi().questions[0].find("Undo the shrink now?") != std::string::npos ? 1 : 0;
    }
    // The outcome is of this point's finish only (the engine keeps the last one's until the next).
    told = notices.Text(sorvane::Notice::DiskProblem) + (rc != -1 ? enFinishedChangeOutcome() : "");
    refusal = Reason(told);
    finish = recorder.landed();
  }
  if (rc == -1) {
    const DiskVerdict v = judge.Judge(image, &written);
    if (v.table == TableIs::Old) ++t->unmarkedOld;
    if (v.table == TableIs::Between) ++t->unmarkedBetween;
    if (v.table == TableIs::New) ++t->unmarkedNew;
    if (const std::string f = Faults(c, v) + FirstStepTelling(c, v, told); !f.empty()) {
      NoteFault(t, point, "no mark, and " + f);
    }
    return;
  }
  ++t->marked;
  t->offered += offered ? 1 : 0;
  if (rc != kOk) {
    if (t->refused++ == 0) {
      t->firstRefusal = "after " + std::to_string(point) + " writes, code " + std::to_string(rc) + ": " + refusal;
    }
    return;
  }
  const std::vector<RecordedWrite> old = ApplyKeepingOld(image, finish);
  WrittenSectors finished = written;
  for (const RecordedWrite& w : finish) finished.Add(w.first, w.count);
  const DiskVerdict v = judge.Judge(image, &finished);
  PutBack(image, old);
  if (const std::string f = Faults(c, v) + FirstStepTelling(c, v, told); !f.empty()) {
    NoteFault(t, point, "finished, and " + f);
  } else if (!offered) {
    NoteFault(t, point, "finished without the question");
  } else {
    ++t->finishedClean;
  }
}

class LayoutTable : public testing::TestWithParam<Cell> {};

TEST_P(LayoutTable, CrashPoints) {
  const Cell& c = GetParam();
  TempDir dir;
  const LayoutDisk disk = BuildLayoutDisk(dir, c.run.layout, c.op.variant);
  if (HasFatalFailure()) return;
  const std::vector<RecordedWrite> writes = RecordChange(c, disk);
  ASSERT_FALSE(writes.empty());
  const std::string after = dir.File("after.img"), crash = dir.File("crash.img");
  CopyImage(disk.image, after);
  for (const RecordedWrite& w : writes) ApplyWrite(after, w, w.count);
  DiskJudge judge(disk, after, Switches(c.run));
  const DiskVerdict& was = judge.before();
  const DiskVerdict is = judge.Judge(after);
  ASSERT_TRUE(was.table == TableIs::Old && was.faults.empty()) << "the disk before the change: " << was.faults;
  ASSERT_TRUE(is.table == TableIs::New && is.faults.empty()) << "the disk after the change: " << is.faults;

  Tally t;
  t.writes = writes.size();
  CopyImage(disk.image, crash);
  WrittenSectors written;
  for (size_t k = 0; k <= writes.size(); ++k) {
    if (k > 0) {
      ApplyWrite(crash, writes[k - 1], writes[k - 1].count);
      written.Add(writes[k - 1].first, writes[k - 1].count);
    }
    ++t.points;
    JudgeCrashPoint(c, crash, k, written, judge, &t);
  }
  std::printf("[ layouts  ] %-16s %-4s %-47s %4zu writes, %4zu crash points: %4zu marked, %4zu offered and finished "
              "clean (%zu preparing, %zu undoing), %4zu refused; unmarked %zu old, %zu between, %zu new; %zu faulty; "
              "readers ran on %zu tables, %zu volumes%s%s\n",
              LayoutName(c.run.layout), c.run.ipe ? "/IPE" : "", c.op.name, t.writes, t.points, t.marked,
              t.finishedClean, t.preparations, t.undos, t.refused, t.unmarkedOld, t.unmarkedBetween, t.unmarkedNew,
              t.faulty, judge.tableRuns(), judge.volumeRuns(), t.refused != 0 ? "; first refusal " : "",
              t.firstRefusal.c_str());
  EXPECT_EQ(t.refused, 0u) << "the first refusal, " << t.firstRefusal;
  EXPECT_EQ(t.faulty, 0u) << "the first fault, " << t.firstFault;
  EXPECT_GT(t.marked, 0u) << "no crash point left a mark";
  EXPECT_EQ(t.offered, t.marked) << "marked crash points without the question";
  if (t.refused == 0) {
    // The windows the change has: a conversion empties the clusters below sector 20 first; a shrink's
    // moves are undone, its commit completed.
    EXPECT_EQ(t.preparations > 0, c.op.change == Change::Convert) << "the conversion's preparation";
    EXPECT_LT(t.preparations, t.marked) << "no window but the preparation";
    EXPECT_EQ(t.undos > 0, c.op.change == Change::Resize && c.op.variant != Variant::Plain && c.op.units < 0)
        << "the shrink's moves";
    EXPECT_LT(t.undos, t.marked) << "no window but the shrink's moves";
  }
}

INSTANTIATE_TEST_SUITE_P(Cells, LayoutTable, testing::ValuesIn(AllCells()),
                         [](const testing::TestParamInfo<Cell>& info) { return CellName(info.param); });

}  // namespace
