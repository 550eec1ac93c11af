/*
 * Loads an HPFS volume's metadata into HpfsVolumeState in a fixed order. The boot, super and spare
 * sectors come first, then their size and directory-band checks, then the bitmap list and every
 * band's bitmap block, and last the directory-band bitmap. LoadHpfsBootArea stops after the
 * checks. LoadHpfsVolume goes on and, on failure, frees only the bitmap buffers. WriteSuperSpare
 * refreshes both checksums before writing the two sectors.
 */
#include "engine/hpfs/hpfs_volume.h"

#include <cstring>

#include "engine/api/result_codes.h"
#include "engine/base/sector_access.h"
#include "engine/base/sector_bytes.h"
#include "engine/hpfs/hpfs_boot_sector.h"
#include "engine/hpfs/hpfs_io.h"
#include "engine/hpfs/hpfs_meta_cache.h"

namespace {

// Whether [first, first + count) lies past the system area and inside the volume.
bool PlaceValid(uint32_t first, uint64_t count, uint32_t sectsOnVol) {
  // count is 64-bit, so the sum cannot wrap.
  return first >= kHpfsSystemAreaSects && first + count <= sectsOnVol;
}

[[nodiscard]] int ReadBootArea(int handle, HpfsVolumeState* s) {
  // Any failed read becomes kHpfsInitFailed, and the read's own code is dropped.
  if (HpfsReadMetadata(handle, kHpfsBootSect, 1, s->Boot) != kOk) return kHpfsInitFailed;
  if (HpfsReadMetadata(handle, kHpfsSuperSect, 1, s->Super) != kOk) return kHpfsInitFailed;
  if (HpfsReadMetadata(handle, kHpfsSpareSect, 1, s->Spare) != kOk) return kHpfsInitFailed;
  return kOk;
}

[[nodiscard]] int CheckSizes(uint32_t partitionSects, HpfsVolumeState* s) {
  if (!s->SuperBlock().SignaturesValid()) return kHpfsSuperInvalid;
  if (!s->SpareBlock().SignaturesValid()) return kHpfsSpareInvalid;
  const uint32_t sects = s->SectsOnVol();
  // The volume may not claim more sectors than either the boot sector or the partition holds.
  if (sects > HpfsBootSector(s->Boot).TotalSects() || sects > partitionSects) return kHpfsVolumeTooLarge;
  // A volume no larger than the system area leaves no room for any structure.
  if (sects <= kHpfsSystemAreaSects) return kHpfsSuperInvalid;
  if (s->SuperBlock().BadSects() > sects) return kHpfsBadListCorrupt;
  return kOk;
}

// The directory band: a run of 1 to 0x4000 sectors inside the volume whose last sector agrees with its
// count, and its bitmap's 4 sectors.
[[nodiscard]] int CheckDirBand(HpfsVolumeState& s) {
  HpfsSuperBlock super = s.SuperBlock();
  const uint32_t sects = super.DirBandSects();
  const uint32_t first = super.DirBandFirst();
  // For example, first 1000 and 200 sectors require the last sector to be 1199.
  if (sects == 0 || sects > kHpfsMaxDirBandSects || !PlaceValid(first, sects, s.SectsOnVol()) ||
      static_cast<uint64_t>(first) + sects - 1 != super.DirBandLast()) {
    return kHpfsSystemNotUsed;
  }
  if (!PlaceValid(super.DirBandBitmap(), kHpfsDirBandBitmapSects, s.SectsOnVol())) return kHpfsInitFailed;
  return kOk;
}

// Reads the bitmap list and then every band's bitmap block; blocks that follow each other at a distance of
// 4 sectors are read as one run.
[[nodiscard]] int ReadBitmaps(int handle, HpfsVolumeState* s) {
  const uint32_t sects = s->SectsOnVol();
  const uint32_t bands = HpfsBandCount(sects);
  // The list has 4 sectors per 2^23 volume sectors. 10,000,000 sectors give 2 groups, so 8
  // sectors, enough for the 611 band places of 4 bytes each.
  const uint32_t listSects = HpfsBitmapListSects(sects);
  const uint32_t listFirst = s->SuperBlock().BitmapList();
  if (!PlaceValid(listFirst, listSects, sects)) return kHpfsInitFailed;
  HeapBlock<uint8_t> list;
  if (list.Allocate(static_cast<uint64_t>(listSects) * kSectorBytes) != kOk) return kHpfsInitFailed;
  if (HpfsReadMetadata(handle, listFirst, listSects, list.get()) != kOk) return kHpfsInitFailed;

  if (s->Bitmaps.Allocate(static_cast<uint64_t>(bands) * kHpfsBitmapBlockBytes) != kOk ||
      s->BitmapLsns.Allocate(static_cast<uint64_t>(bands) + 1) != kOk || s->BandDirty.Allocate(bands) != kOk) {
    return kHpfsInitFailed;
  }
  s->BandCount = bands;
  // Every band starts clean, since nothing has changed yet.
  std::memset(s->BandDirty.get(), 0, bands);
  for (uint32_t k = 0; k < bands; ++k) {
    const uint32_t lsn = GetLe32(list.get(), 4 * static_cast<size_t>(k));
    // A band without a bitmap block would be left without a bitmap; its place would be sector 0.
    if (lsn == 0) return kHpfsSystemNotUsed;
    if (!PlaceValid(lsn, kHpfsBitmapBlockSects, sects)) return kHpfsInitFailed;
    s->BitmapLsns[k] = lsn;
  }
  s->BitmapLsns[bands] = 0;
  for (uint32_t k = 0; k < bands;) {
    uint32_t run = 1;
    while (k + run < bands && s->BitmapLsns[k + run] == s->BitmapLsns[k] + kHpfsBitmapBlockSects * run) ++run;
    uint8_t* into = s->Bitmaps.get() + static_cast<size_t>(k) * kHpfsBitmapBlockBytes;
    if (HpfsReadMetadata(handle, s->BitmapLsns[k], run * kHpfsBitmapBlockSects, into) != kOk) return kHpfsInitFailed;
    k += run;
  }
  return kOk;
}

}  // namespace

void HpfsVolumeState::Release() {
  Bitmaps.Free();
  BitmapLsns.Free();
  BandDirty.Free();
  BandCount = 0;
  std::memset(Boot, 0, sizeof Boot);
  std::memset(Super, 0, sizeof Super);
  std::memset(Spare, 0, sizeof Spare);
  std::memset(DirBandBitmap, 0, sizeof DirBandBitmap);
  for (bool& d : DirBandDirty) d = false;
}

int LoadHpfsBootArea(int handle, uint32_t partitionSects, HpfsVolumeState* s) {
  // Release runs first, so a reused state never keeps buffers or bytes from an earlier load.
  s->Release();
  int rc = ReadBootArea(handle, s);
  if (rc == kOk) rc = CheckSizes(partitionSects, s);
  if (rc == kOk) rc = CheckDirBand(*s);
  return rc;
}

int LoadHpfsVolume(int handle, uint32_t partitionSects, HpfsVolumeState* s) {
  int rc = LoadHpfsBootArea(handle, partitionSects, s);
  if (rc == kOk) rc = ReadBitmaps(handle, s);
  // The directory-band bitmap is read only after the band bitmaps succeed. Its place was already
  // validated by CheckDirBand.
  if (rc == kOk && HpfsReadMetadata(handle, s->SuperBlock().DirBandBitmap(), kHpfsDirBandBitmapSects, s->DirBandBitmap) != kOk) {
    rc = kHpfsInitFailed;
  }
  if (rc != kOk) {
    // The boot area stays for whoever reports the failure; the bitmaps go.
    s->Bitmaps.Free();
    s->BitmapLsns.Free();
    s->BandDirty.Free();
    s->BandCount = 0;
  }
  return rc;
}

int OpenHpfsVolume(pi* p, HpfsVolumeState* s) {
  int handle = -1;
  if (int rc = kvLogOpen(p, &handle)) return rc;
  const int rc = LoadHpfsVolume(handle, p->NumSects, s);
  const int closed = kvLogClose(handle);
  // The handle is closed either way. The load's failure code wins, and the close's code surfaces
  // only after a successful load.
  return rc != kOk ? rc : closed;
}

int WriteSuperSpare(int handle, HpfsVolumeState* s) {
  // The checksums are stored before either write, so both sectors go out matching. The spare is
  // not written if the super block's write fails.
  StoreHpfsChecksums(s->Super, s->Spare);
  if (int rc = HpfsWrite(handle, kHpfsSuperSect, 1, s->Super)) return rc;
  return HpfsWrite(handle, kHpfsSpareSect, 1, s->Spare);
}
