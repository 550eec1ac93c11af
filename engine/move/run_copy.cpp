#include "engine/move/run_copy.h"

#include "engine/api/result_codes.h"
#include "engine/base/le.h"
#include "engine/base/retry_io.h"
#include "engine/base/sector_access.h"
#include "engine/move/partition_movers.h"

int CopyRun(const DiskInfo* disk, uint32_t from, uint32_t to, uint32_t count, uint8_t* buffer, const RunCopy& how) {
  if (PlannedCopy(disk, from, to, count, how.Tolerant)) {
    if (!how.PatchHidden) return kOk;
    // The copied boot sector as the plan holds it, patched and planned again.
    if (int rc = ReadDiskSectors(disk, to, buffer, 1)) return rc;
    PutLe32(buffer, kHiddenSectsOffset, how.Hidden);
    return WriteDiskSectors(disk, to, buffer, 1);
  }
  if (how.Tolerant) {
    (void)ReadDiskRetry(disk, from, buffer, count, LogUnreadSector);  // a lost sector lies in clusters that hold nothing
  } else if (int rc = ReadDiskSectors(disk, from, buffer, count)) {
    return rc;
  }
  if (how.PatchHidden) PutLe32(buffer, kHiddenSectsOffset, how.Hidden);
  if (how.Tolerant) {
    (void)WriteDiskRetry(disk, to, buffer, count, LogUnwrittenSector);  // the same for a sector not written
    return kOk;
  }
  return WriteDiskSectors(disk, to, buffer, count);
}
