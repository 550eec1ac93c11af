/*
 * Searches the band bitmaps of the volume being built for runs of sectors and marks them used,
 * where a set bit means free. Two rovers bound the searches: an upward search starts at the low
 * rover and leaves it just past what it found, and a downward one starts at the high rover and
 * leaves it just below. A failed search sends both rovers back to the volume's ends and tries once
 * more. Fnodes are searched for upwards from a fixed fnode rover, and dirblks come from the
 * directory band before any other aligned run.
 */
#include "engine/hpfs/hpfs_rover_allocator.h"

#include "engine/api/result_codes.h"
#include "engine/hpfs/hpfs_space.h"

namespace {
// The least distance kept between the two rovers; a move that brings them closer sends the other
// rover back to its end of the volume.
constexpr uint32_t kRoverGap = 16;
}

void HpfsRoverAllocator::Init(uint32_t sects) {
  low_ = 20;
  high_ = sects - 1;
  fnodeRover_ = 20;
  SetLimit(sects - 1);
}

void HpfsRoverAllocator::SetLimit(uint32_t limit) {
  limit_ = limit;
  if (high_ > limit_) high_ = limit_;
  // For example, limit 30 with the low rover at 20 gives 20 + 16 = 36 > 30, so the low rover
  // restarts from 0.
  if (static_cast<uint64_t>(low_) + kRoverGap > high_) low_ = 0;
}

void HpfsRoverAllocator::SetRover(uint32_t sect, bool high) {
  if (sect > limit_) {
    if (high) high_ = limit_;
    if (static_cast<uint64_t>(low_) + kRoverGap >= high_) low_ = 0;
    return;
  }
  if (high) {
    high_ = sect;
    if (static_cast<uint64_t>(low_) + kRoverGap >= high_) low_ = 0;
  } else {
    low_ = sect;
    if (static_cast<uint64_t>(low_) + kRoverGap >= high_) high_ = limit_;
  }
}

bool HpfsRoverAllocator::FindUp(uint32_t n, uint32_t flags, uint64_t* first, uint64_t* last) const {
  const bool aligned = (flags & kAllocAligned) != 0, contiguous = (flags & kAllocContiguous) != 0;
  // The search runs to the end of the limit's 8-sector group (limit 100 gives end 104), so a run
  // found there may end past the limit, which Alloc rejects.
  const uint64_t end = (static_cast<uint64_t>(limit_) | 7) + 1;  // the group holding the limit, whole
  uint64_t s = low_;
  if (aligned) s = (s + 3) & ~3ull;
  while (s < end) {
    const uint8_t byte = v_.Bitmaps[s >> 3];
    if ((s & 7) == 0 && byte == 0) {  // a whole group in use
      s += 8;
      continue;
    }
    if (!Free(s) || (aligned && (s & 3) != 0)) {
      s = aligned ? ((s + 4) & ~3ull) : s + 1;
      continue;
    }
    // s is free (and aligned where asked).
    uint64_t t = s, found = 0;
    // Without contiguous, free sectors are counted across used ones until n are found, so t stops
    // on the nth free sector; with it, the first used sector ends this try.
    while (t < end && found < n) {
      if (Free(t)) {
        ++found;
      } else if (contiguous) {
        break;
      }
      if (found < n) ++t;
    }
    if (found == n) {
      *first = s;
      *last = t;
      return true;
    }
    // Without contiguous, fewer than n free sectors remain before end, so no later start can do
    // better; with it, the search resumes past the used sector that broke the run.
    if (!contiguous || t >= end) return false;
    s = aligned ? ((t + 4) & ~3ull) : t + 1;
  }
  return false;
}

bool HpfsRoverAllocator::FindDown(uint32_t n, uint32_t flags, uint64_t* first, uint64_t* last) const {
  const bool aligned = (flags & kAllocAligned) != 0, contiguous = (flags & kAllocContiguous) != 0;
  int64_t s = static_cast<int64_t>(high_);
  // The high rover is kept within the bitmap of the last band.
  const int64_t top = static_cast<int64_t>(v_.BandCount) * kHpfsBandSects - 1;
  if (s > top) s = top;
  while (s >= 0) {
    // A group is skipped whole only from its top sector, so s - 8 lands on the top sector of the
    // group below.
    if ((s & 7) == 7 && v_.Bitmaps[s >> 3] == 0) {
      s -= 8;
      continue;
    }
    // With alignment the run of n must start on a multiple of 4: its last sector is start + n - 1.
    if (!Free(static_cast<uint64_t>(s)) || (aligned && ((s - static_cast<int64_t>(n) + 1) & 3) != 0)) {
      --s;
      continue;
    }
    int64_t t = s;
    uint32_t found = 0;
    while (t >= 0 && found < n) {
      if (Free(static_cast<uint64_t>(t))) {
        ++found;
      } else if (contiguous) {
        break;
      }
      if (found < n) --t;
    }
    if (found == n && t >= 0) {
      *first = static_cast<uint64_t>(t);
      *last = static_cast<uint64_t>(s);
      return true;
    }
    if (!contiguous || t < 0) return false;
    s = t - 1;
  }
  return false;
}

int HpfsRoverAllocator::Alloc(uint32_t* first, uint32_t n, uint32_t flags) {
  if (n == 0) return kFatNoFreeClusters;
  if (n == 1) flags &= ~kAllocContiguous;
  const bool down = (flags & kAllocDown) != 0;
  uint64_t lo = 0, hi = 0;
  bool found = down ? FindDown(n, flags, &lo, &hi) : FindUp(n, flags, &lo, &hi);
  if (!found) {
    // Both rovers go back to the volume's ends for the single retry.
    low_ = 0;
    high_ = limit_;
    found = down ? FindDown(n, flags, &lo, &hi) : FindUp(n, flags, &lo, &hi);
    if (!found) return kFatNoFreeClusters;
  }
  if (hi > limit_) return kFatNoFreeClusters;
  if (down) {
    // The high rover goes just below the run (0 when the run starts at sector 0), the low rover
    // just above it.
    high_ = lo == 0 ? 0 : static_cast<uint32_t>(lo - 1);
  } else {
    low_ = static_cast<uint32_t>(hi + 1);
  }
  if ((flags & kAllocTake) != 0) {
    if ((flags & kAllocContiguous) != 0) {
      if (int rc = TakeSectors(v_, static_cast<uint32_t>(lo), n)) return rc;
    } else {
      // A scattered run is taken one free sector at a time, so the used sectors lying between its
      // parts are left as they are.
      for (uint64_t s = lo; s <= hi; ++s) {
        if (Free(s)) {
          if (int rc = TakeSectors(v_, static_cast<uint32_t>(s), 1)) return rc;
        }
      }
    }
  }
  *first = static_cast<uint32_t>(lo);
  return kOk;
}

int HpfsRoverAllocator::AllocFnode(uint32_t* sect) {
  // The low rover is borrowed for the search and restored afterwards, so an fnode allocation moves
  // neither the fnode rover nor the ordinary low rover.
  const uint32_t saved = low_;
  low_ = fnodeRover_;
  const int rc = Alloc(sect, 1, kAllocTake);
  low_ = saved;
  return rc;
}

int HpfsRoverAllocator::AllocDirblk(uint32_t* sect) {
  if (bandLeft_ > 0) {
    *sect = bandNext_;
    // Band dirblks are handed out in order: bandIssued_ is this one's index, and each starts 4
    // sectors after the one before.
    TakeDirBandDirblk(v_, bandIssued_);
    bandNext_ += 4;
    --bandLeft_;
    ++bandIssued_;
    return kOk;
  }
  return Alloc(sect, 4, kAllocTake | kAllocContiguous | kAllocAligned);
}
