/*
 * Keeps the loaded volume's sector bitmap and directory-band bitmap in memory, where a set bit
 * means free and bit n is bit n%8 of byte n/8. Freeing and taking go through one range walker that
 * sets or clears the bits and marks each touched band's bitmap block dirty. The same walker counts
 * free bits. Directory-band changes mark the dirty 512-byte sector of the band bitmap instead.
 * FlushBitmaps writes only the dirty blocks and sectors back and clears their marks.
 */
#include "engine/hpfs_space.h"

#include <cstring>

#include "engine/hpfs_boot_sector.h"
#include "engine/hpfs_dirblk.h"
#include "engine/hpfs_io.h"
#include "engine/result_codes.h"

namespace {

// Reported when a range leaves the volume or, for RangeIsUsed, when any sector in it is free.
constexpr int kBitmapNotUsed = 1019;
constexpr int kBitmapWriteFailed = 1029;

// Calls op(byteIndex, mask) for every byte the bit range touches, the middle as whole 64-bit words through
// wordOp(byteIndex) when given.
template <class ByteOp, class WordOp>
void ForBitRange(uint64_t firstBit, uint64_t count, ByteOp byteOp, WordOp wordOp) {
  // Five phases: leading bits up to a byte boundary, whole bytes until the byte index is a
  // multiple of 8, 64-bit words, remaining whole bytes, trailing bits. Example: firstBit 5, count
  // 100 gives mask 0xE0 on byte 0, bytes 1 to 7 whole, no word since 41 bits remain, bytes 8 to 12
  // whole, then mask 0x01 on byte 13.
  uint64_t bit = firstBit;
  uint64_t left = count;
  while (left != 0 && bit % 8 != 0) {
    // Takes the smaller of the bits left in this byte and the bits left in all. Example: bit 5,
    // left 2 gives inByte 2 and mask 0x60.
    const uint64_t inByte = 8 - bit % 8 < left ? 8 - bit % 8 : left;
    byteOp(bit / 8, static_cast<uint8_t>(((1u << inByte) - 1) << (bit % 8)));
    bit += inByte;
    left -= inByte;
  }
  while (left >= 8 && (bit / 8) % 8 != 0) {
    byteOp(bit / 8, 0xFF);
    bit += 8;
    left -= 8;
  }
  while (left >= 64) {
    wordOp(bit / 8);
    bit += 64;
    left -= 64;
  }
  while (left >= 8) {
    byteOp(bit / 8, 0xFF);
    bit += 8;
    left -= 8;
  }
  if (left != 0) byteOp(bit / 8, static_cast<uint8_t>((1u << left) - 1));
}

// memcpy reads eight bytes at any address, so a word needs no memory alignment; its popcount does
// not depend on byte order.
uint64_t LoadWord(const uint8_t* at) {
  uint64_t w;
  std::memcpy(&w, at, sizeof w);
  return w;
}

bool InsideVolume(const HpfsVolumeState& s, uint32_t first, uint32_t count) {
  return static_cast<uint64_t>(first) + count <= s.SectsOnVol();
}

// Marks every band the range touches, ignoring any past BandCount; a range crossing a band
// boundary marks both bands.
void MarkDirty(HpfsVolumeState& s, uint32_t first, uint32_t count) {
  if (count == 0) return;
  const uint32_t last = static_cast<uint32_t>((static_cast<uint64_t>(first) + count - 1) / kHpfsBandSects);
  for (uint32_t band = first / kHpfsBandSects; band <= last && band < s.BandCount; ++band) s.BandDirty[band] = 1;
}

// The range is checked before any bit changes, so a range outside the volume leaves the bitmap and
// the dirty marks as they were.
int SetRange(HpfsVolumeState& s, uint32_t first, uint32_t count, bool free) {
  if (count == 0) return kOk;
  if (!InsideVolume(s, first, count)) return kBitmapNotUsed;
  uint8_t* b = s.Bitmaps.get();
  if (free) {
    ForBitRange(first, count, [b](uint64_t i, uint8_t m) { b[i] |= m; },
                [b](uint64_t i) { std::memset(b + i, 0xFF, 8); });
  } else {
    ForBitRange(first, count, [b](uint64_t i, uint8_t m) { b[i] &= static_cast<uint8_t>(~m); },
                [b](uint64_t i) { std::memset(b + i, 0, 8); });
  }
  MarkDirty(s, first, count);
  return kOk;
}

}  // namespace

// Counts set bits, that is free sectors, in the range; the caller keeps the range inside the
// bitmap.
uint32_t CountFreeBits(const uint8_t* bitmap, uint64_t firstBit, uint64_t count) {
  uint64_t n = 0;
  ForBitRange(firstBit, count, [&n, bitmap](uint64_t i, uint8_t m) { n += __builtin_popcount(bitmap[i] & m); },
              [&n, bitmap](uint64_t i) { n += __builtin_popcountll(LoadWord(bitmap + i)); });
  return static_cast<uint32_t>(n);
}

uint32_t CountFreeSectors(const HpfsVolumeState& s) {
  // A volume without loaded bitmaps reports no free sectors.
  if (s.Bitmaps.get() == nullptr) return 0;
  return CountFreeBits(s.Bitmaps.get(), 0, s.SectsOnVol());
}

uint32_t CountFreeDirblks(const HpfsVolumeState& s) { return CountFreeBits(s.DirBandBitmap, 0, s.DirBandDirblks()); }

int FreeSectors(HpfsVolumeState& s, uint32_t first, uint32_t count) { return SetRange(s, first, count, true); }

int TakeSectors(HpfsVolumeState& s, uint32_t first, uint32_t count) { return SetRange(s, first, count, false); }

// kOk only when the range is inside the volume and not one sector in it is free.
int RangeIsUsed(const HpfsVolumeState& s, uint32_t first, uint32_t count) {
  if (!InsideVolume(s, first, count)) return kBitmapNotUsed;
  return CountFreeBits(s.Bitmaps.get(), first, count) == 0 ? kOk : kBitmapNotUsed;
}

bool SectorIsFree(const HpfsVolumeState& s, uint32_t lsn) {
  return lsn < s.SectsOnVol() && (s.Bitmaps[lsn / 8] & (1u << (lsn % 8))) != 0;
}

bool DirBandDirblkFree(const HpfsVolumeState& s, uint32_t i) {
  return i < s.DirBandDirblks() && (s.DirBandBitmap[i / 8] & (1u << (i % 8))) != 0;
}

// The dirty mark is per 512-byte sector of the band bitmap: dirblk 5000 lies in byte 625, so
// sector 1 is marked.
void TakeDirBandDirblk(HpfsVolumeState& s, uint32_t i) {
  if (i >= s.DirBandDirblks()) return;
  s.DirBandBitmap[i / 8] &= static_cast<uint8_t>(~(1u << (i % 8)));
  s.DirBandDirty[i / 8 / 512] = true;
}

// Outside the band a dirblk's sectors go back to the main bitmap; inside only its band bit is set.
// Example: band first 1000, lsn 1012 gives index 3.
int FreeDirblk(HpfsVolumeState& s, uint32_t lsn) {
  if (!s.InDirBand(lsn)) return FreeSectors(s, lsn, kDirblkSects);
  const uint32_t i = (lsn - s.DirBandFirst()) / 4;
  s.DirBandBitmap[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
  s.DirBandDirty[i / 8 / 512] = true;
  return kOk;
}

// Every dirty place is tested before the first write, and a block's mark is cleared only after its
// write succeeds, so a failure leaves that block and all later ones still marked.
int FlushBitmaps(int handle, HpfsVolumeState& s) {
  const uint32_t sects = s.SectsOnVol();
  auto placeValid = [sects](uint32_t lsn, uint32_t count) {
    // A bitmap may not lie in the system area or reach past the volume's end.
    return lsn >= kHpfsSystemAreaSects && static_cast<uint64_t>(lsn) + count <= sects;
  };
  const uint32_t dirBitmap = s.SuperBlock().DirBandBitmap();
  // Every place is tested before the first write, so that a bad one leaves the disk as it was.
  for (uint32_t band = 0; band < s.BandCount; ++band) {
    if (s.BandDirty[band] && !placeValid(s.BitmapLsns[band], kHpfsBitmapBlockSects)) return kBitmapWriteFailed;
  }
  for (bool dirty : s.DirBandDirty) {
    if (dirty && !placeValid(dirBitmap, kHpfsDirBandBitmapSects)) return kBitmapWriteFailed;
  }
  for (uint32_t band = 0; band < s.BandCount; ++band) {
    if (!s.BandDirty[band]) continue;
    const uint32_t lsn = s.BitmapLsns[band];
    const uint8_t* bits = s.Bitmaps.get() + static_cast<size_t>(band) * kHpfsBitmapBlockBytes;
    if (HpfsWrite(handle, lsn, kHpfsBitmapBlockSects, bits) != kOk) return kBitmapWriteFailed;
    s.BandDirty[band] = 0;
  }
  for (uint32_t i = 0; i < kHpfsDirBandBitmapSects; ++i) {
    if (!s.DirBandDirty[i]) continue;
    if (HpfsWrite(handle, dirBitmap + i, 1, s.DirBandBitmap + 512 * i) != kOk) return kBitmapWriteFailed;
    s.DirBandDirty[i] = false;
  }
  return kOk;
}
