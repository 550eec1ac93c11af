// The sizes a FAT partition can take: every size between the limits is tried with the layout the resize
// would really give it (root growth, alignment and FAT width included), so that a resize to a limit never
// runs out of room after it has begun.
#include <algorithm>

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "engine/base/cylinder_grid.h"
#include "engine/base/sector_access.h"
#include "engine/fat/fat_resize.h"
#include "engine/fat/fat_resize_finish_place.h"
#include "engine/fat/fat_resize_geometry.h"
#include "engine/fat/fat_table.h"
#include "engine/table/operation_session.h"

namespace {

class Limits {
 public:
  explicit Limits(pi* p) : p_(p) {}

  [[nodiscard]] int Find(FatResizeLimits* out) {
    if (int rc = LoadFat(p_, &parms_)) return rc;
    if (int rc = handle_.Open(p_)) return rc;
    if (int rc = CountRootEntries(handle_.Get(), parms_, &inUse_)) return rc;
    if (int rc = tally_.Count(parms_)) return rc;
    out->Min = out->Max = p_->NumSects;
    out->GrowBlocked = kOk;
    const uint32_t first = p_->FirstCylSects, cyl = p_->CylSects;
    if (cyl == 0) return kOk;
    const uint64_t top = std::min<uint64_t>(Largest(), std::max(p_->MaxSects, p_->NumSects));
    // The smallest larger size on the grid: when even that does not fit, the reason is kept for the user.
    const uint64_t current = p_->NumSects;
    const uint64_t next = current < first ? first : first + ((current - first) / cyl + 1) * cyl;
    if (next <= top) out->GrowBlocked = FitCode(next);
    // No size below the reserved sectors and the used clusters can hold them.
    const FatEntryCounts counts = CountFatEntries(parms_.Fat.get(), parms_.HighestCluster);
    const uint64_t least = parms_.ReservedSects + static_cast<uint64_t>(counts.Used) * parms_.SectsPerCluster;
    uint64_t size = least > first ? first + (least - first) / cyl * cyl : first;
    for (; size <= top && !Fits(size); size += cyl) {
    }
    if (size > top) return kOk;
    const uint64_t min = size;
    size = RoundSizeToCylinder(first, cyl, static_cast<uint32_t>(top), kRoundDown);
    while (size > min && !Fits(size)) size -= cyl;
    // The current size always stays within the limits: a volume that cannot grow (or shrink) offers no
    // change that way, rather than a change the other way.
    out->Min = static_cast<uint32_t>(std::min<uint64_t>(min, p_->NumSects));
    out->Max = static_cast<uint32_t>(std::max<uint64_t>(size, p_->NumSects));
    if (out->Max > p_->NumSects) out->GrowBlocked = kOk;
    return kOk;
  }

 private:
  // Past this size the new volume would need more clusters than a FAT holds.
  uint64_t Largest() const {
    const uint64_t bps = parms_.BytesPerSect, spc = parms_.SectsPerCluster;
    const uint64_t root = (std::max<uint64_t>(inUse_, 512) * 32 + bps - 1) / bps + 0xC000 / bps;
    return std::min<uint64_t>(parms_.ReservedSects + uint64_t{parms_.NumFats} * FatSizeSectors(0xFEFE, parms_.BytesPerSect) +
                                  root + spc + 0xFEFEull * spc,
                              0xFFFFFFFFull);
  }

  // 0 when the volume can take the size, else the code the resize would answer.
  [[nodiscard]] int FitCode(uint64_t size) const {
    if (size > 0xFFFFFFFFull) return kFatSizeIncompatible;
    FatResizePlan plan{};
    if (int rc = PlanFatResize(parms_, inUse_, static_cast<uint32_t>(size), &plan)) return rc;
    // The shifted directories' share of the journal is known only to the resize's own check, which
    // refuses such a size before it writes anything.
    FatResizeFinishPlace place;
    if (int rc = PlanFinishPlace(parms_, plan, 0, p_->NumSects, static_cast<uint32_t>(size), &place)) return rc;
    return CheckPlanRoom(plan, tally_, parms_.HighestCluster, SetAsideFreeInRoom(place, parms_, plan));
  }
  bool Fits(uint64_t size) const { return FitCode(size) == kOk; }

  pi* p_;
  PartitionHandle handle_;
  FatParms parms_{};
  uint32_t inUse_ = 0;
  FatClusterTally tally_;
};

}  // namespace

int GetFatResizeLimits(pi* p, FatResizeLimits* limits) {
  // Volumes with larger file-system sectors are checked and shown, never changed.
  if (p->FsSectFactor != 1) return kNotSupported;
  Limits l(p);
  return l.Find(limits);
}
