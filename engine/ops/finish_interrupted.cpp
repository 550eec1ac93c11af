// Finishing a change that was cut off while its partition carried the in-progress type 0x3C: the record
// in the partition's last sector says what the change was, and its journal holds every sector still to be
// written (finish_record.h). The user is asked first; nothing is written without a Yes.
#include <algorithm>
#include <cstdio>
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
#include "engine/fat/dual_boot_files.h"
#include "engine/move/extended_move_record.h"
#include "engine/move/finish_move.h"
#include "engine/ops/finish_interrupted.h"
#include "engine/ops/finish_validate.h"
#include "engine/ops/library.h"
#include "engine/ops/partition_classify.h"
#include "engine/ops/partition_usage.h"
#include "engine/recovery/finish_record.h"
#include "engine/table/allowed_ops.h"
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

[[nodiscard]] int Ask(const pi* p, const FinishRecord& record) {
  const char* change = ChangeName(record);
  char question[384];
  if (record.Operation == kFinishHpfsShrinkMoves) {
    // Its moves are finished and the shrink goes no further.
    std::snprintf(question, sizeof question,
                  "A shrink was cut off before it was finished: %s.\n"
                  "Its files can be read again once the shrink is undone; the volume keeps its old size.\n"
                  "Undo the shrink now?",
                  PartitionName(p).c_str());
  } else if (IsVacateRecordKind(record.Operation)) {
    // Finishing completes the preparation only; the conversion or move itself is not taken up again.
    std::snprintf(question, sizeof question,
                  "A %s was cut off while it prepared the volume: %s.\n"
                  "Finishing completes that preparation: the volume stays FAT with every file,\n"
                  "and nothing else of the %s is done.\n"
                  "Finish the preparation now?",
                  change, PartitionName(p).c_str(), change);
  } else {
    std::snprintf(question, sizeof question,
                  "A %s was cut off before it was finished: %s.\n"
                  "Its files can be read again once the %s is finished.\n"
                  "Finish the %s now?",
                  change, PartitionName(p).c_str(), change, change);
  }
  char title[32];
  std::snprintf(title, sizeof title, "Interrupted %s", change);
  return uiAskYesNo(title, question);
}

// The rest of the resize once the volume is whole: the Dual Boot files follow its new boot sector.
[[nodiscard]] int AfterFatResize(int handle, pi* p) {
  SectorBytes boot;
  if (int rc = kvLogRead(handle, 0, boot.data(), 1)) return rc;
  return UpdateDualBootFiles(boot.data(), handle, p);
}

std::string& Outcome() {
  static std::string outcome;
  return outcome;
}

// What a finished change leaves, for the user.
std::string OutcomeOf(const FinishRecord& record) {
  if (record.Operation == kFinishHpfsShrinkMoves) {
    return "The interrupted shrink was undone; the volume keeps its old size and every file.";
  }
  if (!IsVacateRecordKind(record.Operation)) return "The interrupted change is finished.";
  const std::string change = ChangeName(record);
  return "The " + change + "'s preparation is completed: the volume stays FAT with every file.\nNothing else of the " +
         change + " was done.";
}

// What a change the user chose not to finish leaves.
std::string DeclinedOutcome(const FinishRecord& record) {
  return std::string("The interrupted ") + ChangeName(record) +
         " was left as it is; finishing it will be offered again at the next start.";
}

// What the user was told of unfinishable changes since the engine was opened: a marked state read again is
// not named again.
std::vector<std::string>& Said() {
  static std::vector<std::string> said;
  return said;
}

// A change that cannot be finished: the user learns it once, with why, and nothing is written.
[[nodiscard]] int Refuse(const pi* p, const std::string& change, int code, const std::string& reason) {
  DebugPrint("enFinishInterrupted: %s refused (%d): %s\n", PartitionName(p).c_str(), code, reason.c_str());
  const std::string text = DiskName(p->Disk) + ": an interrupted " + change + " of " + PartitionName(p).c_str() +
                           " was found that cannot be finished: " + reason +
                           "; the partition is left as it is and nothing was written";
  if (std::find(Said().begin(), Said().end(), text) == Said().end()) {
    Said().push_back(text);
    sorvane::Notify(sorvane::Notice::DiskProblem, text);
  }
  return code;
}

// The change of the marked partition p as the disk shows it now, judged before anything is asked: 0 with
// *change and the journal a finish replays; or the code that stops it, with *reason for the user (empty
// for a code of the disk's own). *known: whether a record of the change was read.
[[nodiscard]] int JudgeMarkedChange(pi* p, MarkedChange* change, HeapBlock<uint8_t>* journal, bool* known,
                                    std::string* reason) {
  *known = false;
  if (int rc = CheckMarkedEntry(p, reason)) return rc;
  PartitionHandle reader;
  if (int rc = reader.Open(p)) return rc;
  if (int rc = ReadMarkedChange(p, reader.Get(), change, reason)) return rc;
  *known = true;
  return CheckMarkedChange(p, reader.Get(), *change, journal, reason);
}

// The change as the question and the outcome name it: a move of the extended partition's start is a move.
FinishRecord AsAsked(const MarkedChange& change) {
  if (!change.ExtendedStart) return change.Record;
  FinishRecord record;
  record.Operation = kFinishMove;
  return record;
}

}  // namespace

void ReportUnfinishableChanges(bool afresh) {
  if (afresh) Said().clear();
  for (DiskInfo* d = FirstDisk(); d != nullptr; d = d->Next) {
    for (pi* p = d->FirstPi; p != nullptr; p = p->Next) {
      if (p->SysType != kInProgressType) continue;
      MarkedChange change;
      HeapBlock<uint8_t> journal;
      bool known = false;
      std::string reason;
      const int rc = JudgeMarkedChange(p, &change, &journal, &known, &reason);
      if (rc == kOk) continue;
      if (reason.empty()) reason = "its record cannot be read";
      (void)Refuse(p, known ? ChangeName(AsAsked(change)) : "change", rc, reason);  // told: nothing else to do
    }
  }
}

const char* enFinishedChangeOutcome() { return Outcome().c_str(); }

int enFinishInterrupted(pi* p) {
  Outcome().clear();
  if (p->SysType != kInProgressType) return kNotSupported;
  MarkedChange change;
  HeapBlock<uint8_t> journal;
  bool known = false;
  std::string reason;
  int rc = JudgeMarkedChange(p, &change, &journal, &known, &reason);
  const bool extendedMove = change.ExtendedStart;
  const ExtendedMoveRecord& extended = change.Extended;
  const FinishRecord record = AsAsked(change);
  if (!reason.empty()) return Refuse(p, known ? ChangeName(record) : "change", rc, reason);
  if (rc == kOk) rc = Ask(p, record);
  // Left as it is: the next start offers it again.
  if (rc == kCancelled) Outcome() = DeclinedOutcome(record);
  bool written = false;
  if (rc == kOk) {
    OperationSession session(p);
    rc = session.Begin();
    // Under the disk's hold, before the first write: the record is still the one checked, the journal is
    // still the one checked byte for byte, and the whole change checks again as the disk is now.
    MarkedChange again;
    std::string gone;  // a record gone since is met as before: nothing to finish
    if (rc == kOk) rc = ReadMarkedChange(p, session.Handle(), &again, &gone);
    if (rc == kOk && !SameMarkedChange(change, again)) rc = kTableChangedOnDisk;
    if (rc == kOk) rc = CheckMarkedChange(p, session.Handle(), again, &journal, &reason);
    if (!reason.empty()) return Refuse(p, ChangeName(record), rc, reason);
    if (rc == kOk) {
      const int handle = session.Handle();
      written = true;
      Outcome() = OutcomeOf(record);
      session.TellSystemOnEnd(true);
      if (extendedMove) {
        DebugPrint("enFinishInterrupted: the extended partition's start, from %lu to %lu\n",
                   static_cast<unsigned long>(extended.OldStart), static_cast<unsigned long>(extended.NewStart));
        rc = FinishExtendedMove(p, extended);
      } else if (IsMoveRecord(record)) {
        DebugPrint("enFinishInterrupted: %s, move from %lu to %lu\n", PartitionName(p).c_str(),
                   static_cast<unsigned long>(record.OldStart), static_cast<unsigned long>(record.NewStart));
        rc = FinishInterruptedMove(p, record);
      } else {
        DebugPrint("enFinishInterrupted: %s, %u journal blocks\n", PartitionName(p).c_str(), record.BlockCount);
        rc = ReplayLoadedJournal(handle, record, journal.get());
        if (rc == kOk) rc = CloseFinishWindow(p, handle, record);
        if (rc == kOk && record.Operation == kFinishFatResize) rc = AfterFatResize(handle, p);
      }
    }
  }
  // Another program changed the table since it was listed: nothing was written, and p is gone with the
  // old list.
  // An extended partition's logical partitions come into the list with it once it is finished.
  if (rc == kTableChangedOnDisk || (extendedMove && written)) {
    const int listRc = RebuildDiskList();
    if (rc != kOk) Outcome().clear();
    return rc != kOk ? rc : listRc;
  }
  if (written && p->SysType != kInProgressType) {
    // The partition is what the change made of it: listed and offered as such.
    const int classified = ClassifyPartition(p);
    if (rc == kOk) rc = classified;
    if (rc == kOk) rc = GetPartitionUsage(p);
    const int offered = SetAllowedOps(p);
    if (rc == kOk) rc = offered;
    if (rc == kOk) rc = DumpPartitionInfo(p->Disk);
  }
  if (written && rc != kOk) Outcome().clear();
  return rc;
}
