/*
 * Derives a partition's usage from its loaded bitmaps. The free count has a reserve removed and is
 * capped at the partition's size, and the used count is the remainder.
 */
#include "engine/hpfs/hpfs_usage.h"

#include "engine/api/result_codes.h"
#include "engine/hpfs/hpfs_check.h"
#include "engine/hpfs/hpfs_space.h"

uint32_t EstimateHpfsFiles(const HpfsVolumeState& volume) {
  const uint32_t dirblks = volume.DirBandDirblks();
  // For example, a band of 100 dirblks with 70 free gives (30 + 1) * 22 = 682.
  return (dirblks - CountFreeDirblks(volume) + 1) * 22;
}

int ReadHpfsUsage(pi* p) {
  HpfsVolumeState volume;
  if (int rc = OpenHpfsVolume(p, &volume)) return rc;
  const uint32_t reserve = HpfsReserveSects(volume.SectsOnVol());
  const uint32_t free = CountFreeSectors(volume);
  const uint32_t files = EstimateHpfsFiles(volume);
  if (p->FileCount < 2 && files != 0) p->FileCount = files;
  // A free count at or below the reserve gives 0.
  p->FreeSects = free > reserve ? free - reserve : 0;
  if (p->FreeSects > p->NumSects) p->FreeSects = p->NumSects;
  p->UsedSects = p->NumSects - p->FreeSects;
  if (HpfsSparesInUse(volume)) {
    p->Flags2 |= kPi2SparesInUse;
  } else {
    p->Flags2 &= static_cast<uint8_t>(~kPi2SparesInUse);
  }
  return kOk;
}
