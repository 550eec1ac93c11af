#include "engine/hpfs/hpfs_resize.h"

#include "engine/api/result_codes.h"
#include "engine/base/sector_access.h"
#include "engine/hpfs/hpfs_grow.h"
#include "engine/hpfs/hpfs_shrink.h"
#include "engine/hpfs/hpfs_volume.h"

int ResizeHpfs(pi* p, uint32_t requestedSize) {
  // The volume's size as it is now chooses between the grow and the shrink, so only the boot area is read
  // here. Each of them reads the volume again, into the metadata cache that serves all its checks and walks,
  // once it holds the disk and has locked the volume: what another program writes before then is what it
  // works on.
  HpfsVolumeState volume;
  int handle = -1;
  if (int rc = kvLogOpen(p, &handle)) return rc;
  int rc = LoadHpfsBootArea(handle, p->NumSects, &volume);
  const int closed = kvLogClose(handle);
  if (rc == kOk) rc = closed;
  if (rc != kOk) return rc;
  const uint32_t newSize = requestedSize & ~3u;
  if (newSize == volume.SectsOnVol()) return kOk;
  return newSize < volume.SectsOnVol() ? ShrinkHpfs(p, requestedSize, volume) : GrowHpfs(p, requestedSize, volume);
}
