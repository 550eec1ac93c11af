// Moving a logical partition with its extended boot record (EPBR), which keeps its distance in front of
// the partition. Toward the disk's start the new EPBR is written first, with the range widened back to
// the old end; toward the end the entry is widened in place and the new EPBR written after the copy. In
// both directions the entry carries the in-progress type for the whole copy, and its finish record
// (finish_move.h) is written before the entry is marked. A write that answered an error counts as one that
// may have landed.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/api/result_codes.h"
#include "engine/base/late_write_failure.h"
#include "engine/base/part_made.h"
#include "engine/base/progress.h"
#include "engine/move/fat_move.h"
#include "engine/move/finish_move.h"
#include "engine/move/partition_movers.h"
#include "engine/table/partition_list.h"
#include "engine/table/table_clone.h"
#include "engine/table/table_edit.h"
#include "engine/table/table_navigation.h"
#include "engine/table/unformatted_type.h"

namespace {

// What a failed move puts back, latest step first. A step leaves the list once the copy has overwritten
// the old place: from then on the widened, marked entry is the only thing that holds the data together.
class UndoList {
 public:
  enum class Step { TypeWritten, EpbrMoved, StartChangedInMemory, DisplacedBack };
  void Push(Step step, std::function<int()> undo) { steps_.push_back({step, std::move(undo)}); }
  void Drop(Step step) {
    std::erase_if(steps_, [step](const Entry& e) { return e.step == step; });
  }
  // Runs the one step of that kind, if the list has it, and takes it off.
  void RunOnly(Step step) {
    for (const Entry& e : steps_) {
      if (e.step == step) (void)e.undo();  // a step of memory alone: it answers 0
    }
    Drop(step);
  }
  // Runs the steps, latest first, up to the first that fails (the entry then keeps its mark and its record,
  // for the next start to offer), and answers its code.
  [[nodiscard]] int Run() {
    int rc = kOk;
    for (auto it = steps_.rbegin(); it != steps_.rend() && rc == kOk; ++it) rc = it->undo();
    steps_.clear();
    return rc;
  }

 private:
  struct Entry {
    Step step;
    std::function<int()> undo;
  };
  std::vector<Entry> steps_;
};

bool HasLogicalBefore(pi* ext, uint32_t sector) {
  return sector != 0 && FindPiInRange(ext, 0, sector - 1, kClassLogical) != nullptr;
}

}  // namespace

int KeepFirstEpbr(pi* p, int* listRc) {
  pi* ext = p->Disk->ExtendedPi;
  if (ext == nullptr || HasLogicalBefore(ext, p->StartSect)) return kOk;
  *listRc = KeepFirst(*listRc, DropStalePis(ext));
  // Already there (a finisher's list read from the disk after the first EPBR was written).
  const pi* first = ext->Next;
  if (first != nullptr && first->FsKind == kKindEpbr && first->StartSect == ext->StartSect) return kOk;
  if (ext->StartSect >= p->TableSect) return kOk;
  const int rc = kvCreate1stFree(ext, ext->StartSect);
  if (rc == kOk) *listRc = KeepFirst(*listRc, NewEpbrPi(ext, true));
  return rc;
}

int MoveLogicalPartition(OperationSession& session, uint32_t newStart, MoveState* state) {
  pi* p = session.Partition();
  *state = kMoveNothingPending;
  DiskInfo* disk = p->Disk;
  DropFreePis(disk);
  int rc = StartProgressPhase(1, 0, 100);
  if (rc == kOk) rc = VerifyFileSystem(p);
  pi* ext = disk->ExtendedPi;
  if (rc == kOk && ext == nullptr) rc = kNoExtendedPi;
  ClonedPi clone;
  if (rc == kOk) rc = clone.Make(p);

  const uint32_t size = p->OrigNumSects;
  // The type the entry takes at the new place, in the write that closes the window.
  const PartitionType moved = TypeAtPlace(p, newStart, size);
  const uint32_t epbrGap = p->StartSect - p->TableSect;  // the EPBR's distance in front of the partition
  UndoList undo;
  bool checkFirstEpbr = false;  // the extended partition's first EPBR may need to be made again
  MoveRecord record;
  // Past the point of no return the widened entry keeps the in-progress type and the record. Before it the
  // record goes only once the entry is durably unmarked.
  const auto withdrawAfter = [&](int entryBack) { return entryBack == kOk ? record.Withdraw() : entryBack; };
  const auto unmark = [&] { return withdrawAfter(session.Unmark(p, p->OrigSysType, p->OrigFsKind)); };
  int deferred = kOk;
  int listRc = kOk;  // the records' shape; counted only when nothing else failed
  bool extendedMoved = false;  // the extended partition's start, moved first: a change that stands alone
  ForLogicalMove firstStep;    // its record, kept until this partition's mark takes its place
  firstStep.LogicalStart = p->StartSect;
  if (rc == kOk && newStart < p->StartSect) {
    const uint32_t newEpbr = newStart - epbrGap;
    const uint64_t widened = static_cast<uint64_t>(p->NumSects) + (p->StartSect - newStart);
    if (newEpbr < ext->StartSect) {
      rc = MoveExtended(session, ext, newEpbr, 0, &firstStep);
      extendedMoved = rc == kOk;
    }
    if (rc == kOk && newEpbr <= ext->StartSect) {
      listRc = DropStalePis(ext);
      checkFirstEpbr = true;
    }
    if (rc == kOk) {
      *state = kMoveTableChanged;
      rc = PrepareFatMove(p, newStart);
      if (rc == kOk) rc = record.Begin(p, session.Handle(), newStart);
      // The mark reaches the disk with the new EPBR, which the chain takes with one write: no crash leaves
      // the entry marked over the old place alone.
      if (rc == kOk) {
        p->Flags2 |= kPi2InProgressType;
        undo.Push(UndoList::Step::TypeWritten, unmark);
      }
    }
    if (rc == kOk) {
      undo.Push(UndoList::Step::EpbrMoved, [&] { return MoveLogical(p, p->OrigStartSect, size); });
      // The new EPBR, the extended partition's first, takes the place of the record of its start's move: a
      // write that answered an error may have landed, so it counts as written once tried.
      firstStep.Kept = false;
      rc = MoveLogical(p, newStart, static_cast<uint32_t>(widened));
    }
    if (rc == kOk && record.CopiesSectors()) {
      // The volume's last sectors go back while the widened entry still keeps every other system off.
      undo.Push(UndoList::Step::DisplacedBack, [&] { return record.GiveBackVolumeSectors(); });
      rc = record.AfterMark();
    }
    if (rc == kOk) {
      rc = CopyForMove(p, clone.get(), state, &deferred, &record);
      if (rc != kOk && *state == kMoveOldPlaceOverwritten) {
        undo.Drop(UndoList::Step::DisplacedBack);
        undo.Drop(UndoList::Step::EpbrMoved);
        undo.Drop(UndoList::Step::TypeWritten);
      }
    }
    // The volume is whole at the widened entry's start: the entry is narrowed to it and takes its own type
    // with one write; then the record, above the new place, goes.
    if (rc == kOk) {
      rc = WrittenAgainOnce([&] { return NarrowOntoNewPlace(p, newStart, size, moved.Type, moved.Kind); });
      if (rc == kOk) checkFirstEpbr = false;
      if (rc == kOk) ClearRecordAfterMove(&record);
    }
  } else if (rc == kOk) {
    *state = kMoveTableChanged;
    rc = PrepareFatMove(p, newStart);
    if (rc == kOk) rc = record.Begin(p, session.Handle(), newStart);
    // Widened and marked with one write of its entry: the volume still lies at the entry's start, and no
    // crash leaves an entry of its own type over both places. Undone the same way.
    if (rc == kOk) {
      // Tried is as good as written: the write may have landed although it answered an error.
      const uint64_t widened = static_cast<uint64_t>(p->NumSects) + (newStart - p->StartSect);
      undo.Push(UndoList::Step::TypeWritten,
                [&] { return withdrawAfter(ResizeTableEntryAndType(p, size, p->OrigSysType, p->OrigFsKind)); });
      rc = ResizeTableEntryAndType(p, static_cast<uint32_t>(widened), kInProgressType, p->FsKind);
    }
    if (rc == kOk) {
      clone->NumSects = p->NumSects;
      p->StartSect = newStart;
      p->NumSects = size;
      SetGridFields(p);
      undo.Push(UndoList::Step::StartChangedInMemory, [&] {
        p->StartSect = p->OrigStartSect;
        p->NumSects = clone->NumSects;  // the widened range, as the table has it
        SetGridFields(p);
        return static_cast<int>(kOk);
      });
      rc = CopyForMove(p, clone.get(), state, &deferred, &record);
      if (rc != kOk && *state == kMoveOldPlaceOverwritten) undo.Drop(UndoList::Step::TypeWritten);
    }
    if (rc == kOk && record.CopiesSectors()) {
      // The record moves to the widened entry's first sector while the displaced sectors go back into the
      // top; then the new EPBR, with the partition's own type, is reached by the chain with one write.
      rc = record.SealTowardEnd();
      if (rc == kOk) {
        rc = WrittenAgainOnce([&] { return SwitchToNewPlace(p, newStart, size, moved.Type, moved.Kind, &listRc); });
      }
      if (rc == kOk) ClearRecordAfterMove(&record);
    } else if (rc == kOk) {
      rc = WrittenAgainOnce([&] { return MoveLogical(p, newStart, size); });
      // The chain reaches the new EPBR before the mark goes (the old EPBR still shows the marked entry
      // until then), so a first EPBR is made at the extended partition's start now if it needs one.
      if (rc == kOk) rc = WrittenAgainOnce([&] { return KeepFirstEpbr(p, &listRc); });
      if (rc == kOk) rc = EndMoveWindow(session, p, moved, &record);
    }
  }
  if (rc == kOk) rc = CheckMovedVolume(p);
  rc = KeepFirst(deferred, rc);

  // Clean-up: the steps in the reverse order of the move, so that the entry passes back through the states
  // the move went through (toward the start the EPBR goes back before the mark; toward the end the mark
  // goes before the entry is narrowed, while the volume lies at its start).
  int undoRc = kOk;
  if (*state != kMoveNothingPending) {
    undoRc = undo.Run();
    if (undoRc != kOk) p->Flags2 |= kPi2InProgressType;  // left marked with its record
  } else if (rc != kOk && (p->Flags2 & kPi2InProgressType) != 0) {
    // The copy is complete but the window did not close: the widened, marked entry is what the table shows.
    undo.RunOnly(UndoList::Step::StartChangedInMemory);
  }
  if (checkFirstEpbr) undoRc = KeepFirst(undoRc, KeepFirstEpbr(p, &listRc));
  undoRc = KeepFirst(undoRc, clone.Free());
  undoRc = KeepFirst(undoRc, ComputeFreeSpace(disk));
  rc = KeepFirst(rc, undoRc);
  rc = KeepFirst(rc, listRc);
  if (rc != kOk && extendedMoved) {
    // Told now: the record that would tell the next start goes.
    if (int late = DropKeptExtendedRecord(disk, &firstStep)) {
      NoteLateWriteFailure("Clearing the move's finish record", late);
    }
    NotePartMade({"the extended partition's start was moved to sector " + std::to_string(ext->StartSect),
                  "the logical partition was not moved"});
  }
  return rc;
}
