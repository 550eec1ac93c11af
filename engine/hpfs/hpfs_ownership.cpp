/*
 * Keeps a bit per sector for the used sectors a check has given to a structure, and a bit per
 * dirblk for the directory band's dirblks the tree has reached. Start sizes and clears both. Claim
 * and ClaimBandDirblk refuse free space and space that already has an owner. FindUnowned then
 * looks for a used sector, or a used band dirblk, that nothing claimed.
 */
#include "engine/hpfs/hpfs_ownership.h"

#include <cstring>

#include "engine/api/result_codes.h"
#include "engine/hpfs/hpfs_bits.h"
#include "engine/hpfs/hpfs_space.h"

int HpfsOwnership::Start(const HpfsVolumeState& volume) {
  volume_ = &volume;
  std::memset(bandReached_, 0, sizeof bandReached_);
  // The size rounds up to whole 64-bit words so that FindUnowned can read eight bytes at a time;
  // for example, 100 sectors give 2 words, or 16 bytes.
  const uint64_t bytes = (static_cast<uint64_t>(volume.SectsOnVol()) + 63) / 64 * 8;
  if (int rc = owned_.Allocate(bytes)) return rc;
  std::memset(owned_.get(), 0, bytes);
  return kOk;
}

int HpfsOwnership::Claim(uint32_t first, uint32_t count, int notUsedCode, HpfsOwner owner) {
  // Both checks come before any bit is set, so a refused claim marks nothing.
  if (RangeIsUsed(*volume_, first, count) != kOk) return notUsedCode;
  if (AnyBitSet(owned_.get(), first, count)) return kCrossLinked;
  FillBits(owned_.get(), first, count, true);
  if (watch_) watch_(first, count, owner);
  return kOk;
}

int HpfsOwnership::ClaimBandDirblk(uint32_t lsn, int notUsedCode) {
  // The dirblk index counts four-sector steps from the band's first sector.
  const uint32_t i = (lsn - volume_->DirBandFirst()) / 4;
  if (DirBandDirblkFree(*volume_, i)) return notUsedCode;
  if (TestMapBit(bandReached_, i)) return kCrossLinked;
  SetMapBit(bandReached_, i);
  return kOk;
}

void HpfsOwnership::Unclaim(uint32_t first, uint32_t count) {
  // A range reaching past the volume's end is ignored whole.
  if (static_cast<uint64_t>(first) + count > volume_->SectsOnVol()) return;
  FillBits(owned_.get(), first, count, false);
}

int HpfsOwnership::FindUnowned(uint32_t* where) const {
  const uint32_t sects = volume_->SectsOnVol();
  const uint8_t* free = volume_->Bitmaps.get();
  const uint8_t* owned = owned_.get();
  // A whole word at a time: a sector is accounted for when it is free or owned.
  const uint32_t words = sects / 64;
  for (uint32_t w = 0; w < words; ++w) {
    uint64_t f;
    uint64_t o;
    std::memcpy(&f, free + 8 * static_cast<size_t>(w), 8);
    std::memcpy(&o, owned + 8 * static_cast<size_t>(w), 8);
    // A zero bit in free|owned is a used sector with no owner; the trailing-zero count of the
    // complement gives the lowest such bit in the word.
    if ((f | o) != ~0ull) {
      *where = w * 64 + static_cast<uint32_t>(__builtin_ctzll(~(f | o)));
      return kHpfsUnaccounted;
    }
  }
  for (uint64_t i = static_cast<uint64_t>(words) * 64; i < sects; ++i) {
    if (!TestMapBit(free, i) && !TestMapBit(owned, i)) {
      *where = static_cast<uint32_t>(i);
      return kHpfsUnaccounted;
    }
  }
  for (uint32_t i = 0; i < volume_->DirBandDirblks(); ++i) {
    if (!DirBandDirblkFree(*volume_, i) && !TestMapBit(bandReached_, i)) {
      *where = volume_->DirBandFirst() + 4 * i;
      return kHpfsUnaccounted;
    }
  }
  return kOk;
}
