// How far a partition may move and what sizes it may take. Every sum is taken in 64 bits and every
// difference is clamped at 0, so that no limit wraps around.
#include <algorithm>

#include "engine/cylinder_grid.h"
#include "engine/engine.h"
#include "engine/fat_resize.h"
#include "engine/result_codes.h"
#include "engine/table_navigation.h"

namespace {

uint32_t ClampedDiff(uint64_t a, uint64_t b) {
  if (a <= b) return 0;
  uint64_t d = a - b;
  return d > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(d);
}

bool IsFormattedFat(const pi* p) { return p->FsKind == kKindFat && (p->Flags & kPiUnformatted) == 0; }

// The free area a partition's start could move into, or null.
pi* FreeAreaBefore(pi* p, pi** lastPrimaryFree) {
  pi* candidate = nullptr;
  *lastPrimaryFree = nullptr;
  for (pi* q = p->Disk->FirstPi; q != nullptr && q != p; q = q->Next) {
    if (q->FsKind == kKindFree) {
      candidate = q;
      if ((q->Flags & kPiLogical) == 0) *lastPrimaryFree = q;
    } else if (q->FsKind != kKindExtended && q->FsKind != kKindEpbr) {
      candidate = nullptr;
      *lastPrimaryFree = nullptr;
    }
  }
  if (candidate != nullptr && (candidate->Flags & kPiLogical) != 0 && (p->Flags & kPiLogical) == 0) return nullptr;
  return candidate;
}

}  // namespace

int enGetMoveLimits(pi* p, MoveLimits* limits) {
  const DiskInfo* disk = p->Disk;
  const bool logical = (p->Flags & kPiLogical) != 0;
  limits->NumSects = p->NumSects;

  pi* lastPrimaryFree = nullptr;
  pi* candidate = FreeAreaBefore(p, &lastPrimaryFree);
  limits->FreeBefore = 0;
  if (candidate != nullptr) {
    uint64_t begin = candidate->StartSect;
    uint64_t end = PiEnd(*candidate);
    pi* ext = disk->ExtendedPi;
    if (logical && (candidate->Flags & kPiLogical) != 0 && ext != nullptr &&
        FindPiInRange(ext, 0, static_cast<uint32_t>(begin), kClassLogical) == nullptr) {
      // The first logical partition may move back to the extended partition's start, and on into free
      // primary space that ends right there.
      begin = ext->StartSect;
      if (lastPrimaryFree != nullptr && PiEnd(*lastPrimaryFree) == begin) begin = lastPrimaryFree->StartSect;
    }
    uint32_t grid = logical ? p->CylSects : p->FirstCylSects;
    uint32_t newStart = RoundStartToCylinder(grid, p->CylSects, static_cast<uint32_t>(begin), kRoundUp);
    limits->FreeBefore = ClampedDiff(end, newStart);
  }

  if (p->FsKind == kKindExtended) {
    pi* next = p->Next;
    if (next != nullptr && next->FsKind == kKindEpbr) next = next->Next;
    if (next == nullptr) {
      limits->FreeAfter = ClampedDiff(p->MaxSects, disk->SectsPerTrack);
    } else if (next->FsKind == kKindFree) {
      uint64_t room = static_cast<uint64_t>(next->StartSect) + next->NumSects;
      limits->FreeAfter = ClampedDiff(room, p->StartSect);
    } else {
      limits->FreeAfter = 0;
    }
    // At least one cylinder stays: the start never reaches the end, where the new first EPBR would land on
    // whatever lies behind the extended partition.
    limits->FreeAfter = std::min(limits->FreeAfter, ClampedDiff(p->NumSects, p->CylSects));
    return kOk;
  }

  uint32_t after = ClampedDiff(p->MaxSects, p->NumSects);
  if (after != 0) {
    uint64_t end = PiEnd(*p);
    if (IsFormattedFat(p) && end <= disk->Cyl1024Sect) after = std::min(after, ClampedDiff(disk->Cyl1024Sect, end));
    if (disk->LimitSect != kNoLimit) after = std::min(after, ClampedDiff(disk->LimitSect, end));
  }
  limits->FreeAfter = after;
  return kOk;
}

int enGetResizeLimits(pi* p, ResizeLimits* limits) {
  const DiskInfo* disk = p->Disk;
  limits->GrowBlocked = kOk;
  uint32_t maxSects = p->MaxSects;
  if (maxSects > p->NumSects) {
    // The cylinder-1024 cap keeps a FAT partition below it bootable, but never takes away what it has.
    if (IsFormattedFat(p) && PiEnd(*p) <= disk->Cyl1024Sect) {
      maxSects = std::max(p->NumSects, std::min(maxSects, ClampedDiff(disk->Cyl1024Sect, p->StartSect)));
    }
    if (disk->LimitSect != kNoLimit) {
      maxSects = std::max(p->NumSects, std::min(maxSects, ClampedDiff(disk->LimitSect, p->StartSect)));
    }
  }

  uint32_t minSects;
  switch (p->FsKind) {
    case kKindFat: {
      minSects = p->FirstCylSects;
      if ((p->Flags & kPiUnformatted) == 0) {
        FatResizeLimits fat{};
        if (int rc = GetFatResizeLimits(p, &fat)) return rc;
        // Blocked only where there is room for a larger size at all.
        if (RoundSizeToCylinder(p->FirstCylSects, p->CylSects, maxSects, kRoundDown) > p->NumSects) {
          limits->GrowBlocked = fat.GrowBlocked;
        }
        minSects = std::max(minSects, fat.Min);
        maxSects = std::min(maxSects, fat.Max);
        minSects = RoundSizeToCylinder(p->FirstCylSects, p->CylSects, minSects, kRoundUp);
        maxSects = RoundSizeToCylinder(p->FirstCylSects, p->CylSects, maxSects, kRoundDown);
      }
      break;
    }
    case kKindHpfs: {
      uint64_t reserve;
      if ((p->Flags & kPiUnformatted) != 0) {
        reserve = 1000;
      } else {
        reserve = p->UsedSects / 16;
        reserve = std::min<uint64_t>(reserve, p->FreeSects);
        reserve = std::min<uint64_t>(reserve, 2ull * p->FileCount);
        reserve = std::max<uint64_t>(reserve, 500);
        reserve = std::min<uint64_t>(static_cast<uint64_t>(p->UsedSects) + reserve, p->NumSects);
      }
      minSects = RoundSizeToCylinder(p->FirstCylSects, p->CylSects, static_cast<uint32_t>(reserve), kRoundUp);
      break;
    }
    case kKindExtended:
      if (p->NumSects == p->FreeSects) {
        minSects = RoundSizeToCylinder(p->FirstCylSects, p->CylSects, 1024, kRoundUp);
      } else if (p->NumSects == p->UsedSects) {
        minSects = p->NumSects;
      } else {
        minSects = LogicalChainSize(p);
      }
      break;
    default:
      return kNotSupported;
  }
  // Where no other size fits, the only size left is the current one.
  if (minSects > maxSects) minSects = maxSects = p->NumSects;
  limits->MinSects = minSects;
  limits->MaxSects = maxSects;
  return kOk;
}

uint32_t enRoundSize(pi* p, uint32_t size, int mode) {
  return RoundSizeToCylinder(p->FirstCylSects, p->CylSects, size, mode);
}

uint32_t enRoundStart(pi* p, uint32_t start, int mode) {
  return RoundStartToCylinder(p->FirstCylSects, p->CylSects, start, mode);
}

uint32_t enCylinderSize(pi* p) { return p->CylSects; }
