#include "engine/hpfs/hpfs_resize.h"

#include "engine/base/sector_access.h"
#include "engine/hpfs/hpfs_grow.h"
#include "engine/hpfs/hpfs_meta_cache.h"
#include "engine/hpfs/hpfs_meta_prefetch.h"
#include "engine/hpfs/hpfs_shrink.h"
#include "engine/hpfs/hpfs_volume.h"

int ResizeHpfs(pi* p, uint32_t requestedSize) {
  // Every check and walk of the resize reads the volume's metadata from the disk once.
  HpfsMetaCacheScope metadata(p);
  int handle = -1;
  if (kvLogOpen(p, &handle) == kOk) {
    PrefetchHpfsMetadata(handle);
    (void)kvLogClose(handle);  // the prefetch only saves time
  }
  HpfsVolumeState volume;
  int rc = OpenHpfsVolume(p, &volume);
  if (rc != 0) return rc;
  const uint32_t newSize = requestedSize & ~3u;
  if (newSize == volume.SectsOnVol()) return 0;
  return newSize < volume.SectsOnVol() ? ShrinkHpfs(p, requestedSize, volume) : GrowHpfs(p, requestedSize, volume);
}
