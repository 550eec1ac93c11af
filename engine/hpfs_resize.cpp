/*
 * Opens the partition's volume and hands a resize to shrinking or growing, by how the request
 * compares with the present size.
 */
#include "engine/hpfs_resize.h"

#include "engine/hpfs_grow.h"
#include "engine/hpfs_shrink.h"
#include "engine/hpfs_volume.h"

int ResizeHpfs(pi* p, uint32_t requestedSize) {
  HpfsVolumeState volume;
  int rc = OpenHpfsVolume(p, &volume);
  if (rc != 0) return rc;
  // Only the size rounded down to a multiple of 4 decides: 1003 becomes 1000, so against a
  // 1000-sector volume it changes nothing and returns 0.
  const uint32_t newSize = requestedSize & ~3u;
  if (newSize == volume.SectsOnVol()) return 0;
  return newSize < volume.SectsOnVol() ? ShrinkHpfs(p, requestedSize, volume) : GrowHpfs(p, requestedSize, volume);
}
