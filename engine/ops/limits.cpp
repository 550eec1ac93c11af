// How far a partition may move and what sizes it may take. Every sum is taken in 64 bits and every
// difference is clamped at 0, so that no limit wraps around.
#include <algorithm>

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "engine/base/cylinder_grid.h"
#include "engine/fat/fat_resize.h"
#include "engine/move/move_limits.h"
#include "engine/table/table_navigation.h"

int enGetMoveLimits(pi* p, MoveLimits* limits) { return GetMoveLimits(p, limits); }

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
