/*
 * Opens and closes a change's marked window by writing the partition's table entry.
 * MarkFinishWindow sets the in-progress type, resizing the entry when the marked size differs. If
 * that fails, it writes the old type and size back and clears the record sector, but only after
 * the undo succeeds. EndFinishWindow retries CloseFinishWindow while p is still marked.
 */
#include "engine/recovery/finish_window.h"

#include "engine/api/result_codes.h"
#include "engine/base/diagnostics.h"
#include "engine/base/late_write_failure.h"
#include "engine/base/sector_access.h"
#include "engine/base/sector_bytes.h"
#include "engine/table/table_edit.h"

namespace {

bool Marked(const pi* p) { return (p->Flags2 & kPi2InProgressType) != 0; }

}  // namespace

int MarkFinishWindow(pi* p, uint32_t markedSects) {
  const uint32_t ownSects = p->NumSects;
  const uint8_t type = p->SysType, kind = p->FsKind;
  const int rc = markedSects != ownSects ? ResizeTableEntryAndType(p, markedSects, kInProgressType, kind)
                                         : SetTypeByte(p, kInProgressType, kind);
  if (rc == kOk) return kOk;
  DebugPrint("The mark failed (%d); the entry is written back\n", rc);
  // The record follows the entry at whatever size it reached.
  const uint64_t recordSect = uint64_t{p->StartSect} + markedSects - 1;
  int undo = markedSects != ownSects ? ResizeTableEntryAndType(p, ownSects, type, kind) : SetTypeByte(p, type, kind);
  if (undo == kOk) {
    SectorBytes zeros{};
    // The zeros are written only after the undo answered kOk; if they were written first and the
    // undo failed, a marked entry would be left with no record.
    undo = WriteDiskSectors(p->Disk, static_cast<uint32_t>(recordSect), zeros.data(), 1);
    if (undo != kOk) DebugPrint("The record of the window that did not open stays: %d\n", undo);
  } else {
    DebugPrint("The entry could not be written back (%d): it keeps the mark and the record\n", undo);
    // The flag is set by hand so that later checks see the entry as still marked.
    p->Flags2 |= kPi2InProgressType;
  }
  return rc;
}

int EndFinishWindow(pi* p, int handle, const FinishRecord& record) {
  int rc = CloseFinishWindow(p, handle, record);
  // A second try is made only while p still carries kPi2InProgressType; a failure that leaves the
  // flag clear is not retried.
  if (rc != kOk && Marked(p)) {
    DebugPrint("The write that ends the window failed (%d); it is written again\n", rc);
    rc = CloseFinishWindow(p, handle, record);
  }
  // From here the failure is not passed on: the caller gets kOk.
  if (rc == kOk || Marked(p)) return rc;
  // The entry has its own type: only the record's clearing failed, and the change stands.
  NoteLateWriteFailure("Clearing the change's finish record", rc);
  return kOk;
}
