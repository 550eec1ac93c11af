// Finishing a change that was cut off while its partition carried the in-progress type 0x3C: the record
// in the partition's last sector says what the change was, and its journal holds every sector still to be
// written (finish_record.h). The user is asked first; nothing is written without a Yes.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/api/engine.h"
#include "engine/api/notices.h"
#include "engine/api/result_codes.h"
#include "engine/api/ui_callbacks.h"
#include "engine/base/diagnostics.h"
#include "engine/base/heap_block.h"
#include "engine/base/library_state.h"
#include "engine/base/partition_name.h"
#include "engine/base/sector_access.h"
#include "engine/base/sector_bytes.h"
#include "engine/base/volume_locks.h"
#include "engine/base/write_plan.h"
#include "engine/fat/dual_boot_files.h"
#include "engine/move/extended_move_record.h"
#include "engine/move/finish_move.h"
#include "engine/ops/finish_interrupted.h"
#include "engine/ops/finish_judge.h"
#include "engine/ops/finish_plan.h"
#include "engine/ops/finish_validate.h"
#include "engine/ops/library.h"
#include "engine/ops/partition_classify.h"
#include "engine/ops/partition_usage.h"
#include "engine/recovery/finish_record.h"
#include "engine/table/allowed_ops.h"
#include "engine/table/disk_scan.h"
#include "engine/table/listed_tables.h"
#include "engine/table/operation_session.h"
#include "engine/table/table_check.h"
#include "engine/table/table_edit.h"

namespace {

bool IsMoveRecord(const FinishRecord& r) { return r.Operation == kFinishMove || r.Operation == kFinishSectorMove; }

// What the user started: a vacating's window belongs to the conversion or the move it prepared.
const char* ChangeName(const FinishRecord& record) {
  if (record.Operation == kFinishHpfsShrinkMoves) return "shrink";
  if (IsMoveRecord(record) || record.Operation == kFinishMoveVacate) return "move";
  if (record.Operation == kFinishConversion || record.Operation == kFinishConversionVacate) return "conversion";
  return "resize";
}

// The partition as the user knows it, and the disk it lies on: with several disks open, two partitions may
// share a name.
std::string NameOnDisk(const pi* p) { return std::string(PartitionName(p).c_str()) + " on " + DiskName(p->Disk); }

// A move of the extended partition's start made as the first step of a logical partition's move toward the
// disk's start: its finish moves the start only.
bool IsFirstStep(const MarkedChange& change) { return change.ExtendedStart && change.Extended.ForLogical != 0; }

[[nodiscard]] int Ask(const pi* p, const MarkedChange& marked, const FinishRecord& record) {
  const char* change = ChangeName(record);
  const std::string name = NameOnDisk(p);
  char question[640];
  if (IsFirstStep(marked)) {
    std::snprintf(question, sizeof question,
                  "A move of the logical partition at sector %lu was cut off in its first step: %s.\n"
                  "Finishing it moves the extended partition's start to sector %lu;\n"
                  "the logical partition is not moved.\n"
                  "Finish moving the extended partition's start now?",
                  static_cast<unsigned long>(marked.Extended.ForLogical), name.c_str(),
                  static_cast<unsigned long>(marked.Extended.NewStart));
  } else if (record.Operation == kFinishHpfsShrinkMoves) {
    // Its moves are finished and the shrink goes no further.
    std::snprintf(question, sizeof question,
                  "A shrink was cut off before it was finished: %s.\n"
                  "Its files can be read again once the shrink is undone; the volume keeps its old size.\n"
                  "Undo the shrink now?",
                  name.c_str());
  } else if (IsVacateRecordKind(record.Operation)) {
    // Finishing completes the preparation only; the conversion or move itself is not taken up again.
    std::snprintf(question, sizeof question,
                  "A %s was cut off while it prepared the volume: %s.\n"
                  "Finishing completes that preparation: the volume stays FAT with every file,\n"
                  "and nothing else of the %s is done.\n"
                  "Finish the preparation now?",
                  change, name.c_str(), change);
  } else {
    std::snprintf(question, sizeof question,
                  "A %s was cut off before it was finished: %s.\n"
                  "Its files can be read again once the %s is finished.\n"
                  "Finish the %s now?",
                  change, name.c_str(), change, change);
  }
  char title[32];
  std::snprintf(title, sizeof title, "Interrupted %s", change);
  return uiAskYesNo(title, question);
}

std::string& Outcome() {
  static std::string outcome;
  return outcome;
}

// What a finished change leaves, for the user; name: the partition and its disk as the question named them.
std::string OutcomeOf(const MarkedChange& marked, const FinishRecord& record, const std::string& name) {
  if (IsFirstStep(marked)) {
    return "The first step of the interrupted move of the logical partition at sector " +
           std::to_string(marked.Extended.ForLogical) + " is finished (" + name +
           "): the extended partition's start was moved to sector " + std::to_string(marked.Extended.NewStart) +
           "; the logical partition was not moved.";
  }
  if (record.Operation == kFinishHpfsShrinkMoves) {
    return "The interrupted shrink of " + name + " was undone; the volume keeps its old size and every file.";
  }
  const std::string change = ChangeName(record);
  if (!IsVacateRecordKind(record.Operation)) return "The interrupted " + change + " of " + name + " is finished.";
  return "The " + change + "'s preparation of " + name + " is completed: the volume stays FAT with every file.\n" +
         "Nothing else of the " + change + " was done.";
}

// What a change the user chose not to finish leaves.
std::string DeclinedOutcome(const FinishRecord& record, const std::string& name) {
  return std::string("The interrupted ") + ChangeName(record) + " of " + name +
         " was left as it is; finishing it will be offered again at the next start.";
}

// What the user was told of unfinishable changes since the engine was opened: a marked state read again is
// not named again.
std::vector<std::string>& Said() {
  static std::vector<std::string> said;
  return said;
}

// The notice of a change that cannot be finished.
std::string RefusalText(const pi* p, const std::string& change, const std::string& reason) {
  return DiskName(p->Disk) + ": an interrupted " + change + " of " + PartitionName(p).c_str() +
         " was found that cannot be finished: " + reason + "; the partition is left as it is and nothing was written";
}

// A change that cannot be finished: the user learns it once, with why, and nothing is written.
[[nodiscard]] int Refuse(const pi* p, const std::string& change, int code, const std::string& reason) {
  DebugPrint("enFinishInterrupted: %s refused (%d): %s\n", PartitionName(p).c_str(), code, reason.c_str());
  const std::string text = RefusalText(p, change, reason);
  if (std::find(Said().begin(), Said().end(), text) == Said().end()) {
    Said().push_back(text);
    sorvane::Notify(sorvane::Notice::DiskProblem, text);
  }
  return code;
}

// The change of the marked partition p as the disk shows it now, judged before anything is asked: 0 with
// *change, the journal a finish replays and the plan of what the finish writes; or the code that stops it,
// with *reason for the user (empty for a code of the disk's own). *known: whether a record of the change
// was read.
[[nodiscard]] int JudgeMarkedChange(pi* p, MarkedChange* change, HeapBlock<uint8_t>* journal, WritePlan* plan,
                                    bool* known, std::string* reason) {
  *known = false;
  if (int rc = CheckMarkedEntry(p, reason)) return rc;
  {
    PartitionHandle reader;
    if (int rc = reader.Open(p)) return rc;
    if (int rc = ReadMarkedChange(p, reader.Get(), change, reason)) return rc;
    *known = true;
    if (int rc = CheckMarkedChange(p, reader.Get(), *change, journal, reason)) return rc;
  }
  // What the finish would write, and the disk it would leave, read as the disk itself is read.
  if (int rc = PlanFinish(p, *change, journal->get(), plan, reason)) return rc;
  return JudgeFinishPlan(p, *change, journal->get(), *plan, reason);
}

// The change as the question and the outcome name it: a move of the extended partition's start is a move.
FinishRecord AsAsked(const MarkedChange& change) {
  if (!change.ExtendedStart) return change.Record;
  FinishRecord record;
  record.Operation = kFinishMove;
  return record;
}

// What was judged of a marked partition before the question: the notice of a change that cannot be finished
// and the question share it, so that a volume is checked once before the user is asked. It belongs to the
// list it was judged on; under the disk's hold the change is judged again before anything is written.
struct Verdict {
  uint64_t List = 0;  // ListReadings() when it was judged
  const pi* P = nullptr;
  int Rc = kOk;
  std::string Reason;  // for the user; "its record cannot be read" where the disk gave none
  bool Known = false;  // whether a record of the change was read
  MarkedChange Change;
  HeapBlock<uint8_t> Journal;
  WritePlan Plan;
  std::string Name() const { return Known ? ChangeName(AsAsked(Change)) : "change"; }
};

std::vector<std::unique_ptr<Verdict>>& Verdicts() {
  static std::vector<std::unique_ptr<Verdict>> verdicts;
  return verdicts;
}

// Marked partition p judged as the disk stands now.
std::unique_ptr<Verdict> JudgeNow(pi* p) {
  auto v = std::make_unique<Verdict>();
  v->List = ListReadings();
  v->P = p;
  v->Rc = JudgeMarkedChange(p, &v->Change, &v->Journal, &v->Plan, &v->Known, &v->Reason);
  if (v->Rc != kOk) {
    if (v->Reason.empty()) v->Reason = "its record cannot be read";
    // Nothing of a refused change is kept but why.
    v->Journal.Free();
    v->Plan = WritePlan{};
  }
  return v;
}

// The verdict on marked partition p of the list as it stands: the one kept, or judged now and kept. Those
// of lists read before are dropped.
Verdict& VerdictOf(pi* p) {
  std::vector<std::unique_ptr<Verdict>>& all = Verdicts();
  std::erase_if(all, [](const std::unique_ptr<Verdict>& v) { return v->List != ListReadings(); });
  for (const std::unique_ptr<Verdict>& v : all) {
    if (v->P == p) return *v;
  }
  all.push_back(JudgeNow(p));
  return *all.back();
}

// Takes p's verdict out of the kept ones: the question uses it once.
std::unique_ptr<Verdict> TakeVerdict(pi* p) {
  Verdict& kept = VerdictOf(p);
  std::vector<std::unique_ptr<Verdict>>& all = Verdicts();
  auto at = std::find_if(all.begin(), all.end(), [&](const std::unique_ptr<Verdict>& v) { return v.get() == &kept; });
  std::unique_ptr<Verdict> taken = std::move(*at);
  all.erase(at);
  return taken;
}

// After Yes the change of partition name was not finished, or not to its end: the user learns it at once,
// with one reason (wroteNothing: and that nothing was written). The list is read again when the disk or its
// table changed (disk: the one it lies on, start: the partition's first sector); where the disk read again
// shows that partition with a change that cannot be finished, that refusal is the reason, named only here.
[[nodiscard]] int SayNotFinished(const std::string& name, const FinishRecord& record, int code, std::string reason,
                                 bool wroteNothing, const DiskInfo* disk, uint32_t start, bool readAlready = false) {
  DebugPrint("enFinishInterrupted: %s not finished (%d): %s\n", name.c_str(), code, reason.c_str());
  if (disk != nullptr && (readAlready || RebuildDiskList() == kOk)) {
    for (pi* q = disk->FirstPi; q != nullptr; q = q->Next) {
      if (q->SysType != kInProgressType || q->StartSect != start) continue;
      const Verdict& now = VerdictOf(q);
      if (now.Rc != kOk) {
        reason = now.Reason;
        Said().push_back(RefusalText(q, now.Name(), now.Reason));
      }
      break;
    }
    ReportUnfinishableChanges(false);
  }
  Outcome() = std::string("The interrupted ") + ChangeName(record) + " of " + name + " was not finished: " + reason +
              (wroteNothing ? "; nothing was written." : ".");
  return code;
}

// Before the question: the disk's table is still the one listed and the partition's record still the one
// judged (*same), else the verdict describes another disk than the one the user would answer for (another
// program, or a question answered meanwhile for another disk, changed it). 0, kTableChangedOnDisk, or an
// I/O code.
[[nodiscard]] int StillAsJudged(pi* p, const Verdict& verdict, bool* same) {
  *same = false;
  if (int rc = ListedTablesOf(p->Disk->DiskNum).Compare(p->Disk)) return rc;
  PartitionHandle reader;
  if (int rc = reader.Open(p)) return rc;
  MarkedChange now;
  std::string unused;  // a record no longer read is judged again, and named then
  const int rc = ReadMarkedChange(p, reader.Get(), &now, &unused);
  if (rc == kNotSupported) return kOk;
  if (rc != kOk) return rc;
  *same = SameMarkedChange(verdict.Change, now);
  return kOk;
}

// The partition a finish leaves, in disk's list read again: unmarked at one of the places the judge allows it
// (FinalPlaces); null when the list shows it at none (the change is not finished).
const pi* FinishedPartition(const DiskInfo* disk, const std::vector<Listed>& places) {
  for (const pi* q = disk->FirstPi; q != nullptr; q = q->Next) {
    if (q->FsKind == kKindFree || q->FsKind == kKindEpbr) continue;
    if (std::find(places.begin(), places.end(), ListedOf(*q)) != places.end()) return q;
  }
  return nullptr;
}

// The running system learns of what a finish wrote by the volume as the finished table shows it: a marked
// partition has no drive letter, and the one a finish unmarks (an extended partition: the logical
// partitions it brings back) takes one where the system gives letters, which under DOS's rules only a restart
// lets the system see. listed: whether the list could be read again; left: the finished partition in it.
void TellSystemOfFinish(const DiskInfo* disk, const MarkedChange& c, uint32_t start, bool listed, const pi* left) {
  uint8_t letter = listed ? '#' : '?';  // a list that cannot be read tells nothing: counted as lettered
  uint64_t first = start, sects = 0;
  if (left != nullptr) {
    first = left->StartSect;
    sects = left->NumSects;
    letter = left->DriveLetter;
    if (c.ExtendedStart) {
      for (const pi* q = left->Next; q != nullptr && (q->Flags & kPiLogical) != 0; q = q->Next) {
        if (q->DriveLetter != '#' && letter == '#') letter = q->DriveLetter;
      }
    }
  }
  const bool restartBefore = RestartNeeded();
  TellSystemOfChange(disk, static_cast<uint32_t>(first), static_cast<uint32_t>(sects), letter);
  // Once a restart is due, the list shows the letters it will bring.
  if (listed && !restartBefore && RestartNeeded()) ReassignDriveLetters();
}

// A logical partition's move toward the disk's start that was cut off after its first step (the extended
// partition's start moved) and before its own move was marked: the user learns that the partition was not
// moved, once while the engine is open.
void ReportFirstStepsAlone() {
  for (DiskInfo* d = FirstDisk(); d != nullptr; d = d->Next) {
    const pi* ext = d->ExtendedPi;
    ExtendedMoveRecord r;
    if (ext == nullptr || ReadLeftExtendedMoveRecord(ext, &r) != kOk) continue;
    const pi* logical = nullptr;
    for (const pi* q = ext->Next; q != nullptr && (q->Flags & kPiLogical) != 0; q = q->Next) {
      if (q->StartSect == r.ForLogical && q->FsKind != kKindEpbr && q->FsKind != kKindFree) logical = q;
    }
    // Moved after all, or marked by a change of its own that is offered.
    if (logical == nullptr || logical->SysType == kInProgressType) continue;
    const std::string text = DiskName(d) + ": a move of " + PartitionName(logical).c_str() +
                             " was cut off after its first step: the extended partition's start was moved to sector " +
                             std::to_string(r.NewStart) + "; the logical partition was not moved";
    if (std::find(Said().begin(), Said().end(), text) != Said().end()) continue;
    Said().push_back(text);
    sorvane::Notify(sorvane::Notice::DiskProblem, text);
  }
}

}  // namespace

void ReportUnfinishableChanges(bool afresh) {
  if (afresh) Said().clear();
  for (DiskInfo* d = FirstDisk(); d != nullptr; d = d->Next) {
    for (pi* p = d->FirstPi; p != nullptr; p = p->Next) {
      if (p->SysType != kInProgressType) continue;
      const Verdict& v = VerdictOf(p);
      if (v.Rc == kOk) continue;
      (void)Refuse(p, v.Name(), v.Rc, v.Reason);  // told: nothing else to do
    }
  }
  ReportFirstStepsAlone();
}

void ForgetFinishVerdicts() { Verdicts().clear(); }

const char* enFinishedChangeOutcome() { return Outcome().c_str(); }

int enFinishInterrupted(pi* p) {
  Outcome().clear();
  if (p->SysType != kInProgressType) return kNotSupported;
  DiskInfo* disk = p->Disk;
  const uint32_t start = p->StartSect;
  const std::string name = NameOnDisk(p);  // p goes with the list read again
  // Judged when the list was read (the notice of a change that cannot be finished came from the same
  // verdict), or now; judged again where the disk no longer shows what was judged.
  std::unique_ptr<Verdict> verdict = TakeVerdict(p);
  if (verdict->Rc == kOk) {
    bool same = false;
    const int rc = StillAsJudged(p, *verdict, &same);
    if (rc != kOk) {
      const std::string why = rc == kTableChangedOnDisk
                                  ? "the disk's partition table changed since it was read"
                                  : "its record cannot be read again (error #" + std::to_string(rc) + ")";
      return SayNotFinished(name, AsAsked(verdict->Change), rc, why, true, rc == kTableChangedOnDisk ? disk : nullptr,
                            start);
    }
    if (!same) verdict = JudgeNow(p);
  }
  const MarkedChange& change = verdict->Change;
  const std::vector<Listed> places = FinalPlaces(p, change);  // p goes with the list read again
  HeapBlock<uint8_t>& journal = verdict->Journal;
  const WritePlan& plan = verdict->Plan;
  std::string reason;
  int rc = verdict->Rc;
  const FinishRecord record = AsAsked(change);
  if (rc != kOk) return Refuse(p, verdict->Name(), rc, verdict->Reason);
  rc = Ask(p, change, record);
  if (rc == kCancelled) {
    // Left as it is: the next start offers it again.
    Outcome() = DeclinedOutcome(record, name);
    return rc;
  }
  if (rc != kOk) return rc;
  bool changed = false;  // the table or the list is no longer the one listed
  bool wrote = false, finished = false;
  size_t done = 0;
  {
    OperationSession session(p);
    rc = session.Begin();
    changed = rc == kTableChangedOnDisk;
    // Under the disk's hold, before the first write: the record is still the one checked, the journal is
    // still the one checked byte for byte (journal holds it: the one read now is compared with it), the
    // plan worked out again is the one judged, and the disk it leaves is judged again as the disk is now.
    MarkedChange again;
    WritePlan planAgain;
    bool knownAgain = false;
    if (rc == kOk) {
      rc = JudgeMarkedChange(p, &again, &journal, &planAgain, &knownAgain, &reason);
      if (rc == kOk && (!SameMarkedChange(change, again) || !plan.SameAs(planAgain))) rc = kTableChangedOnDisk;
    }
    if (rc != kOk) {
      if (reason.empty()) {
        reason = rc == kTableChangedOnDisk ? "its record, its journal or the disk changed while you were asked"
                                           : "its record cannot be read again (error #" + std::to_string(rc) + ")";
      }
      changed = changed || rc == kTableChangedOnDisk;
    } else {
      // The running system learns of the finish once the list is read again (TellSystemOfFinish).
      changed = wrote = true;
      DebugPrint("enFinishInterrupted: %s, %lu writes\n", name.c_str(), static_cast<unsigned long>(plan.Steps().size()));
      rc = CarryOutPlan(p->Disk, plan, &done);
      finished = rc == kOk;
      const int ended = session.End();
      if (rc == kOk) rc = ended;
    }
  }
  if (!wrote) return SayNotFinished(name, record, rc, reason, true, changed ? disk : nullptr, start);
  // The list is read again: the partition is what the finish made of it (an extended partition brings its
  // logical partitions back), and p is gone with the old list.
  const int listRc = RebuildDiskList();
  const pi* left = listRc == kOk ? FinishedPartition(disk, places) : nullptr;
  TellSystemOfFinish(disk, change, start, listRc == kOk, left);
  if (!finished && left == nullptr) {
    reason = "its write " + std::to_string(done + 1) + " of " + std::to_string(plan.Steps().size()) +
             " failed (error #" + std::to_string(rc) +
             "); what was written keeps it finishable, and finishing it will be offered again at the next start";
    return SayNotFinished(name, record, rc, reason, false, listRc == kOk ? disk : nullptr, start, true);
  }
  // Said first, whatever follows: the change is finished on the disk.
  Outcome() = OutcomeOf(change, record, name);
  if (!finished) {
    // A write after the one that ended the change (the record cleared where nothing reads it) failed.
    Outcome() += "\nIts write " + std::to_string(done + 1) + " of " + std::to_string(plan.Steps().size()) +
                 ", made after the change was complete, failed (error #" + std::to_string(rc) +
                 "); nothing is left to finish.";
  }
  if (listRc == kOk) ReportUnfinishableChanges(false);
  return rc != kOk ? rc : listRc;
}
