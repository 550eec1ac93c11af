/*
 * Wraps one changing operation. Begin takes the disk, checks its table against the listed copy,
 * opens the partition and, unless only the table is held, locks the volume. End gives these back
 * in reverse order, and only once. Flags record how far Begin got, so an End after a Begin that
 * failed midway gives back only what was taken.
 */
#include "engine/table/operation_session.h"

#include "engine/api/result_codes.h"
#include "engine/base/platform.h"
#include "engine/base/sector_access.h"
#include "engine/base/volume_locks.h"
#include "engine/table/listed_tables.h"
#include "engine/table/table_edit.h"

int PartitionHandle::Open(pi* p) {
  // Opening again first closes any handle already held, and a failed close stops the open.
  if (int rc = Close()) return rc;
  return kvLogOpen(p, &handle_);
}

int PartitionHandle::Close() {
  if (handle_ == -1) return kOk;
  const int rc = kvLogClose(handle_);
  handle_ = -1;
  return rc;
}

int OperationSession::Begin() {
  DiskInfo* disk = p_->Disk;
  if (int rc = sorvane::ActivePlatform().LockDisk(static_cast<int>(disk->hDevice), &diskToken_)) {
    return rc;
  }
  diskHeld_ = true;
  if (int rc = ListedTablesOf(disk->DiskNum).Compare(disk)) return rc;
  tableChecked_ = true;
  if (int rc = handle_.Open(p_)) return rc;
  if (hold_ == Hold::TableOnly) return kOk;
  if (int rc = kvLogLock(handle_.Get())) return rc;
  locked_ = true;
  return kOk;
}

int OperationSession::End() {
  if (ended_) return kOk;
  ended_ = true;
  // Still under the disk's hold: what is on the disk now is this operation's own.
  if (tableChecked_) ListedTablesOf(p_->Disk->DiskNum).NoteCurrentList(p_->Disk);
  int rc = kOk;
  if (locked_) rc = kvLogUnlock(handle_.Get(), tellSystem_ ? 1 : 0);
  locked_ = false;
  const int closed = handle_.Close();
  if (diskHeld_) sorvane::ActivePlatform().UnlockDisk(diskToken_);
  diskHeld_ = false;
  // The unlock's code takes precedence over the close's code.
  return rc != kOk ? rc : closed;
}

int OperationSession::Mark(pi* target) {
  return SetTypeByte(target, kInProgressType, target->FsKind);
}

int OperationSession::Unmark(pi* target, uint8_t type, uint8_t kind) {
  return SetTypeByte(target, type, kind);
}
