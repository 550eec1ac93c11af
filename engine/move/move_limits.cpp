// How far a partition may move: the free room before it (on its grid) and after it. Every sum is taken in
// 64 bits and every difference is clamped at 0, so that no limit wraps around.
#include "engine/move/move_limits.h"

#include <algorithm>

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "engine/base/cylinder_grid.h"
#include "engine/table/table_navigation.h"

namespace {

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

int GetMoveLimits(pi* p, MoveLimits* limits) {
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
