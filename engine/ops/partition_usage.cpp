/*
 * Fills in a partition's used and free sectors and its file-count estimate from its file system.
 * GetPartitionUsage picks the FAT or HPFS reader by kind. ReadFsUsage shows a damaged volume as
 * full and check-failed.
 */
#include "engine/ops/partition_usage.h"

#include "engine/api/result_codes.h"
#include "engine/base/sector_bytes.h"
#include "engine/fat/fat_params.h"
#include "engine/fat/fat_table.h"
#include "engine/hpfs/hpfs_usage.h"

namespace {

enum : int { kUsageFat = 1, kUsageHpfs = 2 };

[[nodiscard]] int ReadFatUsage(pi* p) {
  FatParms parms{};
  const int rc = LoadFat(p, &parms);
  if (rc == kOk) {
    const FatEntryCounts counts = CountFatEntries(parms.Fat.get(), parms.HighestCluster);
    const uint32_t ends = CountChainEnds(parms.Fat.get(), parms.HighestCluster, kFatBad);
    // Chain ends stand in for the file count only while the count is below 2.
    if (p->FileCount < 2 && ends != 0) p->FileCount = ends;
    // Counted in 64 bits: 1000 free 4096-byte clusters make 8000 sectors. Clamping to NumSects
    // keeps UsedSects from wrapping.
    const uint64_t free = static_cast<uint64_t>(counts.Free) * parms.BytesPerCluster / kSectorBytes;
    p->FreeSects = free < p->NumSects ? static_cast<uint32_t>(free) : p->NumSects;
    p->UsedSects = p->NumSects - p->FreeSects;
  }
  return rc;
}

}  // namespace

int ReadFsUsage(pi* p, int mode) {
  int rc;
  if (mode == kUsageFat) {
    rc = ReadFatUsage(p);
  } else if (mode == kUsageHpfs) {
    rc = ReadHpfsUsage(p);
  } else {
    return kPartitionNotFound;
  }
  // The code is still answered after the partition is marked.
  if (rc >= kSubdirCorrupt) {
    p->Flags |= kPiCheckFailed;
    p->FreeSects = 0;
    p->UsedSects = p->NumSects;
  }
  return rc;
}

int GetPartitionUsage(pi* p) {
  if (p->FsKind == kKindFat) return ReadFsUsage(p, kUsageFat);
  if (p->FsKind == kKindHpfs) return ReadFsUsage(p, kUsageHpfs);
  return kPartitionNotFound;
}
