// Moving a primary partition: its entry is widened over the old and the new place with the in-progress
// type while the data are copied, then narrowed to the new place with its own type again. Widening and
// marking, and (toward the disk's start) narrowing and unmarking, each take one write, so that no entry of
// the volume's own type ever spans both places. The finish record is written before the entry is marked
// (finish_move.h); the order of the last steps keeps it inside the marked entry. A write that answered an
// error counts as one that may have landed.
#include "engine/api/result_codes.h"
#include "engine/base/progress.h"
#include "engine/move/fat_move.h"
#include "engine/move/finish_move.h"
#include "engine/move/partition_movers.h"
#include "engine/table/partition_list.h"
#include "engine/table/table_clone.h"
#include "engine/table/table_edit.h"
#include "engine/table/table_navigation.h"
#include "engine/table/unformatted_type.h"

int MovePrimary(OperationSession& session, uint32_t newStart, MoveState* state) {
  pi* p = session.Partition();
  *state = kMoveNothingPending;
  DiskInfo* disk = p->Disk;
  int rc = StartProgressPhase(1, 0, 100);
  if (rc == kOk) rc = VerifyFileSystem(p);
  if (rc != kOk) return rc;
  const uint32_t size = p->OrigNumSects;
  const uint64_t newEnd = static_cast<uint64_t>(newStart) + size;
  if (FindPiInRange(disk->FirstPi, newStart, static_cast<uint32_t>(newEnd - 1), kClassExtended) != nullptr) {
    return kNotSupported;
  }
  ClonedPi clone;
  if ((rc = clone.Make(p)) != kOk) return rc;
  DropFreePis(disk);

  // The mark counts as written once its write was tried: a write that answered an error may still have
  // reached the disk (its flush failed), and the undo puts back whatever it may have changed.
  bool markTried = false;
  int deferred = kOk;  // the copy is complete, but with sectors lost
  const bool towardStart = newStart < p->StartSect;
  // The type the entry takes at the new place, in the write that closes the window.
  const PartitionType moved = TypeAtPlace(p, newStart, size);
  MoveRecord record;
  *state = kMoveTableChanged;
  rc = PrepareFatMove(p, newStart);
  if (rc == kOk) rc = record.Begin(p, session.Handle(), newStart);
  if (rc == kOk && towardStart) {
    // Marked and widened with one write: no crash leaves the entry marked over the old place alone.
    markTried = true;
    rc = RewriteTableEntryAndType(p, newStart, PiEnd(*p), kInProgressType, p->FsKind);
    if (rc == kOk) rc = record.AfterMark();
    if (rc == kOk) rc = CopyForMove(p, clone.get(), state, &deferred, &record);
  } else if (rc == kOk) {
    // Widened from the old start to the new end and marked with one write: no crash leaves an entry of the
    // volume's own type over both places. The volume still lies at its start while it is marked.
    markTried = true;
    rc = RewriteTableEntryAndType(p, p->StartSect, newEnd, kInProgressType, p->FsKind);
    if (rc == kOk) {
      clone->StartSect = newStart;
      clone->NumSects = size;
      SetGridFields(clone.get());
      rc = CopyForMove(clone.get(), p, state, &deferred, &record);
    }
  }
  // The data are whole at the new place: each write that closes the window is written again once when it
  // fails, since only a write that answers tells where the entry stands.
  bool closed = false;
  if (rc == kOk && towardStart) {
    // The volume is whole at the widened entry's start: the entry is narrowed to it and takes its own type
    // with one write; then the record, above the new place, goes.
    rc = WrittenAgainOnce([&] { return NarrowOntoNewPlace(p, newStart, size, moved.Type, moved.Kind); });
    closed = rc == kOk;
  } else if (rc == kOk && record.CopiesSectors()) {
    // The record moves to the entry's first sector while the displaced sectors go back into the top; then
    // the entry is narrowed and takes its own type with one write.
    rc = record.SealTowardEnd();
    int unused = kOk;
    if (rc == kOk) {
      rc = WrittenAgainOnce([&] { return SwitchToNewPlace(p, newStart, size, moved.Type, moved.Kind, &unused); });
    }
    closed = rc == kOk;
  } else if (rc == kOk) {
    rc = WrittenAgainOnce([&] { return RewriteTableEntry(p, newStart, newEnd); });
    if (rc == kOk) rc = WrittenAgainOnce([&] { return session.Unmark(p, moved.Type, moved.Kind); });
    closed = rc == kOk;
  }
  // The move is made: a record left behind lies where the volume keeps nothing.
  if (closed) ClearRecordAfterMove(&record);
  if (rc == kOk) rc = CheckMovedVolume(p);
  rc = KeepFirst(deferred, rc);

  if (*state == kMoveTableChanged) {
    const uint64_t origEnd = static_cast<uint64_t>(p->OrigStartSect) + size;
    // The volume's last sectors go back while the entry still keeps every other system off (the record in
    // the widened entry's first sector keeps the move finishable meanwhile), then the entry, and only once
    // it is durably back the record and the sectors lent to it: an undo that cannot be made durable leaves
    // the marked entry with its record, which the next start offers to finish.
    int undo = record.GiveBackVolumeSectors();
    if (undo == kOk && markTried) {
      undo = RewriteTableEntryAndType(p, p->OrigStartSect, origEnd, p->OrigSysType, p->OrigFsKind);
    }
    if (undo == kOk) {
      undo = record.Withdraw();
    } else {
      p->Flags2 |= kPi2InProgressType;
    }
    rc = KeepFirst(rc, undo);
  }
  rc = KeepFirst(rc, clone.Free());
  rc = KeepFirst(rc, ComputeFreeSpace(disk));
  return rc;
}
