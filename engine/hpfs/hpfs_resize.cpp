#include "engine/hpfs/hpfs_resize.h"

#include "engine/hpfs/hpfs_grow.h"
#include "engine/hpfs/hpfs_shrink.h"
#include "engine/hpfs/hpfs_volume.h"

int ResizeHpfs(pi* p, uint32_t requestedSize) {
  // The volume as it is now chooses between the grow and the shrink. Each reads it again, into the metadata
  // cache that serves all its checks and walks, only once it holds the disk and has locked the volume: what
  // another program writes before then is what it works on.
  HpfsVolumeState volume;
  int rc = OpenHpfsVolume(p, &volume);
  if (rc != 0) return rc;
  const uint32_t newSize = requestedSize & ~3u;
  if (newSize == volume.SectsOnVol()) return 0;
  return newSize < volume.SectsOnVol() ? ShrinkHpfs(p, requestedSize, volume) : GrowHpfs(p, requestedSize, volume);
}
