#include "engine/table/allowed_ops.h"

#include "engine/api/result_codes.h"
#include "engine/table/table_edit.h"

namespace {

[[nodiscard]] int OpsOfKind(pi* p) {
  p->OpsAllowed = 0;
  p->Flags2 &= static_cast<uint8_t>(~kPi2PastCyl1023);
  const DiskInfo* d = p->Disk;
  const uint64_t end = PiEnd(*p);
  if (end > d->Cyl1024Sect) {
    p->Flags2 |= kPi2PastCyl1023;
    if (d->LimitSect != kNoLimit && end > d->LimitSect) return kOk;
  }
  if (p->FsKind == kKindExtended) {
    if (p == d->ExtendedPi) p->OpsAllowed = kOpResize | kOpMove;
    return kOk;
  }
  if (p->FsKind != kKindFat && p->FsKind != kKindHpfs) return kOk;
  if ((p->Flags & kPiUnformatted) != 0) {
    p->OpsAllowed = kOpResize | kOpMove;
  } else if ((p->Flags & kPiCheckFailed) != 0) {
    p->OpsAllowed = kOpCheck;
  } else if (p->FsKind == kKindFat) {
    // Volumes with larger file-system sectors are read, never changed.
    if (p->FsSectFactor == 1) {
      p->OpsAllowed = kFormattedFatOps;
    } else if (p->FsSectFactor != 0) {
      p->OpsAllowed = kOpCheck | kOpInfo;
    }
  } else {
    p->OpsAllowed = kOpCheck | kOpInfo | kOpMove;
    // Hot fixes or spare dirblks in use keep an HPFS volume from being resized.
    if ((p->Flags2 & kPi2SparesInUse) == 0) p->OpsAllowed |= kOpResize;
  }
  return kOk;
}

}  // namespace

int SetAllowedOps(pi* p) {
  const int rc = OpsOfKind(p);
  // The table edits of a move or resize follow the list's order of the extended boot records; on a chain
  // that goes back and forth they would link the wrong records, so its partitions are only read.
  const bool chainPart = (p->Flags & kPiLogical) != 0 || p->FsKind == kKindExtended;
  if (chainPart && (p->Disk->Flags & kDiskChainOutOfOrder) != 0) p->OpsAllowed &= kOpCheck | kOpInfo;
  return rc;
}

void ShowInProgress(pi* p) {
  p->SysType = kInProgressType;
  p->FsKind = kKindInProgress;
  p->Flags2 &= static_cast<uint8_t>(~kPi2InProgressType);
  p->Flags &= static_cast<uint8_t>(~(kPiUnformatted | kPiCheckFailed));
  (void)SetAllowedOps(p);  // the change's failure is what is answered
}
