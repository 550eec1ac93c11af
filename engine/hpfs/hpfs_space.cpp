/*
 * Keeps the in-memory free-space maps of a loaded volume. A set bit marks a free sector in the
 * band bitmaps, or a free dirblk in the directory-band bitmap. Every change goes through SetRange
 * or the dirblk helpers, which also raise a dirty flag: one per band in BandDirty, or one per
 * sector of the directory-band bitmap in DirBandDirty. FlushBitmaps writes only the flagged pieces
 * and then lowers their flags. The counts and tests read the same buffers without touching any
 * flag.
 */
#include "engine/hpfs/hpfs_space.h"

#include <cstring>

#include "engine/api/result_codes.h"
#include "engine/base/sector_bytes.h"
#include "engine/hpfs/hpfs_bits.h"
#include "engine/hpfs/hpfs_boot_sector.h"
#include "engine/hpfs/hpfs_dirblk.h"
#include "engine/hpfs/hpfs_io.h"

namespace {

bool InsideVolume(const HpfsVolumeState& s, uint32_t first, uint32_t count) {
  // The sum is taken in 64 bits so it cannot wrap. With first 0xFFFFFFFF and count 2 it is
  // 0x100000001, which is refused, where a 32-bit sum of 1 would pass.
  return static_cast<uint64_t>(first) + count <= s.SectsOnVol();
}

void MarkDirty(HpfsVolumeState& s, uint32_t first, uint32_t count) {
  if (count == 0) return;
  // This is the band of the range's last sector. For example, first 16380 and count 10 end at
  // sector 16389, so bands 0 and 1 are both marked.
  const uint32_t last = static_cast<uint32_t>((static_cast<uint64_t>(first) + count - 1) / kHpfsBandSects);
  for (uint32_t band = first / kHpfsBandSects; band <= last && band < s.BandCount; ++band) s.BandDirty[band] = 1;
}

[[nodiscard]] int SetRange(HpfsVolumeState& s, uint32_t first, uint32_t count, bool free) {
  if (count == 0) return kOk;
  // The range is checked before any bit changes, so a refused range leaves both the bitmap and the
  // dirty flags untouched.
  if (!InsideVolume(s, first, count)) return kHpfsBitmapNotUsed;
  FillBits(s.Bitmaps.get(), first, count, free);
  MarkDirty(s, first, count);
  return kOk;
}

}  // namespace

uint32_t CountFreeBits(const uint8_t* bitmap, uint64_t firstBit, uint64_t count) {
  uint64_t n = 0;
  // The first callback counts set bits of one byte under a mask; the second counts a whole 64-bit
  // word loaded at index i. The total is narrowed to 32 bits on return.
  ForBitRange(firstBit, count, [&n, bitmap](uint64_t i, uint8_t m) { n += __builtin_popcount(bitmap[i] & m); },
              [&n, bitmap](uint64_t i) { n += __builtin_popcountll(LoadBitWord(bitmap + i)); });
  return static_cast<uint32_t>(n);
}

uint32_t CountFreeSectors(const HpfsVolumeState& s) {
  // A state with no bitmaps loaded reports no free sectors.
  if (s.Bitmaps.get() == nullptr) return 0;
  return CountFreeBits(s.Bitmaps.get(), 0, s.SectsOnVol());
}

uint32_t CountFreeDirblks(const HpfsVolumeState& s) { return CountFreeBits(s.DirBandBitmap, 0, s.DirBandDirblks()); }

int FreeSectors(HpfsVolumeState& s, uint32_t first, uint32_t count) { return SetRange(s, first, count, true); }

int TakeSectors(HpfsVolumeState& s, uint32_t first, uint32_t count) { return SetRange(s, first, count, false); }

int RangeIsUsed(const HpfsVolumeState& s, uint32_t first, uint32_t count) {
  if (!InsideVolume(s, first, count)) return kHpfsBitmapNotUsed;
  // A range of count 0 inside the volume has no free bits, so it answers kOk.
  return CountFreeBits(s.Bitmaps.get(), first, count) == 0 ? kOk : kHpfsBitmapNotUsed;
}

bool SectorIsFree(const HpfsVolumeState& s, uint32_t lsn) {
  // The bound is tested first, so the bitmap is never read past the volume.
  return lsn < s.SectsOnVol() && TestMapBit(s.Bitmaps.get(), lsn);
}

bool DirBandDirblkFree(const HpfsVolumeState& s, uint32_t i) {
  return i < s.DirBandDirblks() && TestMapBit(s.DirBandBitmap, i);
}

void TakeDirBandDirblk(HpfsVolumeState& s, uint32_t i) {
  if (i >= s.DirBandDirblks()) return;
  ClearMapBit(s.DirBandBitmap, i);
  // Each bitmap sector holds 8 * kSectorBytes bits. With 512-byte sectors, dirblk 5000 falls in
  // sector 5000 / 8 / 512 = 1.
  s.DirBandDirty[i / 8 / kSectorBytes] = true;
}

int FreeDirblk(HpfsVolumeState& s, uint32_t lsn) {
  // A dirblk outside the directory band is freed as kDirblkSects ordinary sectors in the band
  // bitmaps.
  if (!s.InDirBand(lsn)) return FreeSectors(s, lsn, kDirblkSects);
  // Directory-band dirblks are 4 sectors each. With the band starting at 1000, lsn 1008 is dirblk
  // 2.
  const uint32_t i = (lsn - s.DirBandFirst()) / 4;
  SetMapBit(s.DirBandBitmap, i);
  s.DirBandDirty[i / 8 / kSectorBytes] = true;
  return kOk;
}

int FlushBitmaps(int handle, HpfsVolumeState& s) {
  const uint32_t sects = s.SectsOnVol();
  auto placeValid = [sects](uint32_t lsn, uint32_t count) {
    return lsn >= kHpfsSystemAreaSects && static_cast<uint64_t>(lsn) + count <= sects;
  };
  const uint32_t dirBitmap = s.SuperBlock().DirBandBitmap();
  // Every place is tested before the first write, so that a bad one leaves the disk as it was.
  for (uint32_t band = 0; band < s.BandCount; ++band) {
    if (s.BandDirty[band] && !placeValid(s.BitmapLsns[band], kHpfsBitmapBlockSects)) return kHpfsBitmapWriteFailed;
  }
  for (bool dirty : s.DirBandDirty) {
    if (dirty && !placeValid(dirBitmap, kHpfsDirBandBitmapSects)) return kHpfsBitmapWriteFailed;
  }
  // A flag is cleared only after its own write succeeds. A failed write therefore leaves that band
  // and every later one still flagged.
  for (uint32_t band = 0; band < s.BandCount; ++band) {
    if (!s.BandDirty[band]) continue;
    const uint32_t lsn = s.BitmapLsns[band];
    // Band k's block lies at k * kHpfsBitmapBlockBytes, the layout ReadBitmaps fills.
    const uint8_t* bits = s.Bitmaps.get() + static_cast<size_t>(band) * kHpfsBitmapBlockBytes;
    if (HpfsWrite(handle, lsn, kHpfsBitmapBlockSects, bits) != kOk) return kHpfsBitmapWriteFailed;
    s.BandDirty[band] = 0;
  }
  for (uint32_t i = 0; i < kHpfsDirBandBitmapSects; ++i) {
    if (!s.DirBandDirty[i]) continue;
    // Sector i of the directory-band bitmap goes to dirBitmap + i, taken from the i-th
    // sector-sized slice of the buffer.
    if (HpfsWrite(handle, dirBitmap + i, 1, s.DirBandBitmap + kSectorBytes * i) != kOk) return kHpfsBitmapWriteFailed;
    s.DirBandDirty[i] = false;
  }
  return kOk;
}
