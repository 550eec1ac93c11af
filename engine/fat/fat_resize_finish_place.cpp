#include "engine/fat/fat_resize_finish_place.h"

#include <algorithm>

#include "engine/api/result_codes.h"
#include "engine/fat/fat_table.h"
#include "engine/recovery/finish_record.h"

namespace {

// The largest journal the resize can gather: every directory sector as the vacating leaves it, every one
// again with its start clusters shifted, the root, the boot sector, and the FAT with its copies.
uint64_t MostJournalSects(const FatParms& old, const FatResizePlan& plan, uint32_t dirClusters) {
  const uint64_t dirSects = uint64_t{dirClusters} * old.SectsPerCluster * (plan.Shift != 0 ? 2 : 1);
  const uint64_t data = dirSects + plan.New.RootSects + 1 + plan.New.SectsPerFat;
  return JournalSectorsFor(dirSects + 2 + old.NumFats, data);
}

class Room {
 public:
  Room(const FatParms& old, const FatResizePlan& plan)
      : old_(old),
        lowest_(std::max(old.FirstDataSect, plan.New.FirstDataSect)),
        clustersEnd_(old.FirstDataSect + uint64_t{ClusterCount(old)} * old.SectsPerCluster) {}

  // Whether sector s is free in the old volume and outside the new system area.
  bool Free(uint64_t s) const {
    if (s < lowest_) return false;
    return s >= clustersEnd_ || old_.Fat[ClusterOfSector(old_, static_cast<uint32_t>(s))] == kFatFree;
  }

  // The highest run of n free sectors below top, a cluster at a time; false when there is none.
  bool RunBelow(uint64_t top, uint64_t n, uint64_t* first) const {
    uint64_t runTop = top;
    for (uint64_t s = top; s > lowest_;) {
      uint64_t from = clustersEnd_;
      bool free = true;
      if (s - 1 < clustersEnd_) {
        const uint32_t c = ClusterOfSector(old_, static_cast<uint32_t>(s - 1));
        from = FirstSectorOfCluster(old_, c);
        free = old_.Fat[c] == kFatFree;
      }
      from = std::max(from, lowest_);
      if (!free) {
        runTop = from;
      } else if (runTop - from >= n) {
        *first = runTop - n;
        return true;
      }
      s = from;
    }
    return false;
  }

  void SetAside(uint64_t first, uint64_t count, std::vector<uint16_t>* clusters) const {
    for (uint64_t s = first; s < first + count && s < clustersEnd_; ++s) {
      const uint16_t c = static_cast<uint16_t>(ClusterOfSector(old_, static_cast<uint32_t>(s)));
      if (clusters->empty() || clusters->back() != c) clusters->push_back(c);
    }
  }

 private:
  const FatParms& old_;
  uint64_t lowest_, clustersEnd_;
};

}  // namespace

int PlanFinishPlace(const FatParms& old, const FatResizePlan& plan, uint32_t dirClusters, uint32_t oldPartSects,
                    uint32_t newPartSects, FatResizeFinishPlace* place) {
  *place = {};
  const uint64_t sects = MostJournalSects(old, plan, dirClusters);
  if (sects > kMostJournalSects) return kFatNoFreeClusters;
  const Room room(old, plan);
  std::vector<uint32_t> marked{newPartSects};
  if (newPartSects < oldPartSects) marked.push_back(oldPartSects);
  // Of the places that fit, the one that takes the fewest clusters from the room of the vacated data.
  bool found = false;
  for (const uint32_t m : marked) {
    uint64_t first = 0;
    if (m == 0 || !room.Free(uint64_t{m} - 1) || !room.RunBelow(uint64_t{m} - 1, sects, &first)) continue;
    FatResizeFinishPlace p;
    p.MarkedSects = m;
    p.JournalFirst = static_cast<uint32_t>(first);
    p.JournalSects = static_cast<uint32_t>(sects);
    room.SetAside(first, sects, &p.SetAside);
    room.SetAside(uint64_t{m} - 1, 1, &p.SetAside);
    std::sort(p.SetAside.begin(), p.SetAside.end());
    p.SetAside.erase(std::unique(p.SetAside.begin(), p.SetAside.end()), p.SetAside.end());
    if (!found || SetAsideFreeInRoom(p, old, plan) < SetAsideFreeInRoom(*place, old, plan)) *place = std::move(p);
    found = true;
  }
  return found ? kOk : kFatNoFreeClusters;
}

uint32_t SetAsideFreeInRoom(const FatResizeFinishPlace& place, const FatParms& old, const FatResizePlan& plan) {
  uint32_t n = 0;
  for (const uint16_t c : place.SetAside) {
    n += c >= plan.KeepFrom && c < plan.CutFrom && old.Fat[c] == kFatFree ? 1 : 0;
  }
  return n;
}
