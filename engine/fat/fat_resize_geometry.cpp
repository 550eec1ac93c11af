/*
 * Works out the layout a FAT volume takes at a new size and whether its used clusters still fit.
 * SizeFatAreas settles the FAT size and cluster count against each other, caps the clusters at
 * what that FAT can address, and gives the leftover sectors to the root directory.
 * ComputeFatGeometry feeds it the old parameters, and PlanFatResize turns the result into the
 * range of old clusters that stay and the shift of cluster numbers. FatClusterTally builds running
 * counts of the old FAT once, so CheckPlanRoom can answer for any plan without rescanning.
 */
#include "engine/fat/fat_resize_geometry.h"

#include <algorithm>


#include "engine/api/result_codes.h"
#include "engine/base/diagnostics.h"
#include "engine/fat/fat_directory_reader.h"
#include "engine/fat/fat_table.h"

namespace {

constexpr uint32_t kMaxNewClusters = 0xFEFE;
constexpr uint32_t kLastFat12Clusters = 4084;
constexpr uint32_t kFirstFat16Clusters = 4087;
constexpr uint64_t kMaxRootBytes = 0xC000;
constexpr uint32_t kMinRootEntries = 512;

// Whole clusters between dataStart and newSize, capped; e.g. newSize 1000, dataStart 40, spc 4
// gives 240.
uint32_t ClustersIn(uint64_t newSize, uint64_t dataStart, uint32_t spc) {
  if (newSize <= dataStart) return 0;
  return static_cast<uint32_t>(std::min<uint64_t>((newSize - dataStart) / spc, kMaxNewClusters));
}

}  // namespace

uint8_t NewFatWidth(uint32_t clusters) {
  static const uint8_t unlabelled[fat_boot::kBytes] = {};
  return FatTypeForClusters(clusters, unlabelled);
}

uint32_t FatSizeSectors(uint32_t clusters, uint32_t bytesPerSect) {
  const uint64_t entries = static_cast<uint64_t>(clusters) + 2;
  // FAT12 packs an entry into a byte and a half, rounded up: 100 clusters gives 102 entries, 153
  // bytes, 1 sector of 512.
  const uint64_t bytes = NewFatWidth(clusters) == 12 ? entries + (entries + 1) / 2 : entries * 2;
  return static_cast<uint32_t>((bytes + bytesPerSect - 1) / bytesPerSect);
}

// e.g. a=100, b=90, c=4 gives 2 (b becomes 92, 8 sectors from a); a=100, b=103 gives 1 (b becomes
// 104).
uint32_t AlignGap(uint32_t a, uint32_t b, uint32_t c) {
  if (a >= b) return (a - b) % c;
  const uint32_t d = (b - a) % c;
  return d == 0 ? 0 : c - d;
}

int SizeFatAreas(const FatAreaInputs& in, FatResizeGeometry* out) {
  const uint32_t bps = in.BytesPerSect, spc = in.SectsPerCluster;
  const uint64_t rootSects = (static_cast<uint64_t>(in.RootEntries) * 32 + bps - 1) / bps;
  // Aligning to the old data start keeps every cluster on the same sectors; a start past 32 bits
  // is left unaligned, and ClustersIn then yields 0.
  auto dataStart = [&](uint32_t fatSects) {
    const uint64_t start = in.ReservedSects + static_cast<uint64_t>(in.NumFats) * fatSects + rootSects;
    if (start > 0xFFFFFFFFull) return start;
    return start + AlignGap(in.OldFirstDataSect, static_cast<uint32_t>(start), spc);
  };
  // This first estimate leaves out the FAT itself, so it counts too many clusters.
  uint32_t clusters = ClustersIn(in.NewSize, in.ReservedSects + rootSects, spc);
  uint32_t fatSects = FatSizeSectors(clusters, bps);
  uint32_t third = 0;
  // A bigger FAT leaves fewer clusters, which may need a smaller FAT, so the two can alternate;
  // the smaller FAT of rounds 3 and 4 is taken, and clusters it cannot address are trimmed below.
  for (int round = 1; round <= 4; ++round) {
    clusters = ClustersIn(in.NewSize, dataStart(fatSects), spc);
    fatSects = FatSizeSectors(clusters, bps);
    if (round == 3) third = fatSects;
  }
  fatSects = std::min(third, fatSects);
  uint64_t start = dataStart(fatSects);
  clusters = ClustersIn(in.NewSize, start, spc);

  // What the FAT can hold; the surplus goes to the root directory.
  const uint64_t fatBytes = static_cast<uint64_t>(fatSects) * bps;
  uint32_t most;
  // Capacity as FAT16 (two bytes per entry) when it reaches the first FAT16 count, else as FAT12;
  // one 512-byte sector gives 512*2/3-2 = 339.
  if (fatBytes / 2 >= kFirstFat16Clusters + 2) {
    most = static_cast<uint32_t>(std::min<uint64_t>(fatBytes / 2 - 2, kMaxNewClusters));
  } else {
    most = static_cast<uint32_t>(std::min<uint64_t>(fatBytes * 2 / 3 - 2, kLastFat12Clusters));
  }
  if (clusters > most) {
    // Unaddressable clusters move the data start up by whole clusters, keeping alignment; those
    // sectors end up in the root.
    start += static_cast<uint64_t>(clusters - most) * spc;
    clusters = most;
  }
  // Between 4,084 and 4,087 clusters the width would depend on the type label: stay at 4,084.
  if (clusters > kLastFat12Clusters && clusters < kFirstFat16Clusters) {
    start += static_cast<uint64_t>(clusters - kLastFat12Clusters) * spc;
    clusters = kLastFat12Clusters;
  }
  if (clusters == 0 || start + static_cast<uint64_t>(clusters) * spc > in.NewSize) return kFatGeometryBad;

  const uint64_t fatsEnd = in.ReservedSects + static_cast<uint64_t>(in.NumFats) * fatSects;
  uint64_t root = start - fatsEnd;
  // A root the surplus made larger than 48 KiB gives clusters' worth back, never below what it needs.
  while (root * bps > kMaxRootBytes && root >= rootSects + spc) {
    DebugPrint("Root would have been %d sectors\n", static_cast<int>(root));
    start -= spc;
    root -= spc;
  }
  const uint64_t entries = root * bps / 32;
  // The root entry count must fit in 16 bits.
  if (entries > 0xFFFF) return kFatGeometryBad;
  out->SectsPerFat = fatSects;
  out->RootSects = static_cast<uint32_t>(root);
  out->RootEntries = static_cast<uint32_t>(entries);
  out->FirstDataSect = static_cast<uint32_t>(start);
  out->SectsPerCluster = spc;
  out->Clusters = clusters;
  out->DataSects = clusters * spc;
  out->Total = static_cast<uint32_t>(start + static_cast<uint64_t>(clusters) * spc);
  return kOk;
}

int CountRootEntries(int handle, const FatParms& parms, uint32_t* count) {
  DirectoryReader reader(handle, parms);
  uint32_t n = 0;
  // Starts at cluster 0, the root; the callback returns 0 to go on. The count is stored even when
  // rc is an error.
  const int rc = ForEachDirectoryEntry(reader, 0, [&](DirectoryReader&, uint32_t) {
    ++n;
    return 0;
  });
  *count = n;
  return rc;
}

int ComputeFatGeometry(const FatParms& parms, uint32_t rootEntriesInUse, uint32_t newSize, FatResizeGeometry* out) {
  const FatAreaInputs in{parms.ReservedSects,
                         parms.BytesPerSect,
                         newSize,
                         parms.SectsPerCluster,
                         parms.FirstDataSect,
                         parms.NumFats,
                         std::max(rootEntriesInUse, kMinRootEntries)};
  if (int rc = SizeFatAreas(in, out)) return rc;
  if (out->SectsPerFat <= 12) {
    const uint32_t c = out->Clusters;
    // A second computation of a small FAT's size, from Clusters - 1 entries at a byte and a half
    // each; a mismatch refuses the size.
    if ((c - 1 + (c - 1) / 2 + parms.BytesPerSect - 1) / parms.BytesPerSect != out->SectsPerFat) {
      return kFatSizeIncompatible;
    }
  }
  if (out->Clusters > 0xFFF6) return kFatTooManyClusters;
  return kOk;
}

int PlanFatResize(const FatParms& parms, uint32_t rootEntriesInUse, uint32_t newSize, FatResizePlan* plan) {
  if (int rc = ComputeFatGeometry(parms, rootEntriesInUse, newSize, &plan->New)) return rc;
  const uint64_t oldStart = parms.FirstDataSect, spc = parms.SectsPerCluster;
  const uint64_t newStart = plan->New.FirstDataSect;
  const uint64_t newEnd = newStart + plan->New.DataSects;
  // e.g. old start 100, new start 108, spc 4: KeepFrom is 4, so clusters 2 and 3 must move, and
  // Shift is -2.
  plan->KeepFrom = static_cast<uint32_t>((std::max(newStart, oldStart) - oldStart) / spc + 2);
  plan->CutFrom = static_cast<uint32_t>(std::min<uint64_t>((std::max(newEnd, oldStart) - oldStart) / spc + 2,
                                                           uint64_t{parms.HighestCluster} + 1));
  plan->Shift = static_cast<int32_t>((static_cast<int64_t>(oldStart) - static_cast<int64_t>(newStart)) /
                                     static_cast<int64_t>(spc));
  return kOk;
}

int FatClusterTally::Count(const FatParms& parms) {
  highest_ = parms.HighestCluster;
  // Each array has highest+2 slots; slot c sums clusters below c, and slots 0 to 2 are zero
  // because clusters 0 and 1 are reserved.
  for (HeapBlock<uint32_t>* sums : {&used_, &free_, &bad_}) {
    if (int rc = sums->Allocate(highest_ + 2u)) return rc;
    (*sums)[0] = (*sums)[1] = (*sums)[2] = 0;
  }
  for (uint32_t c = 2; c <= highest_; ++c) {
    const uint16_t v = parms.Fat[c];
    used_[c + 1] = used_[c] + (v != kFatFree && v != kFatBad ? 1 : 0);
    free_[c + 1] = free_[c] + (v == kFatFree ? 1 : 0);
    bad_[c + 1] = bad_[c] + (v == kFatBad ? 1 : 0);
  }
  return kOk;
}

uint32_t FatClusterTally::Between(const uint32_t* sums, uint32_t first, uint32_t last) const {
  first = std::max<uint32_t>(first, 2);
  last = std::min(last, highest_);
  // Clamped to 2..highest_; sums[last + 1] exists because the arrays hold highest+2 slots.
  return last < first ? 0 : sums[last + 1] - sums[first];
}

int CheckPlanRoom(const FatResizePlan& plan, const FatClusterTally& tally, uint32_t oldHighest,
                  uint32_t setAsideFree) {
  // A bad cluster under the new system area cannot be moved off.
  if (plan.KeepFrom > 2 && tally.Bad(2, plan.KeepFrom - 1) != 0) return kFatBadSectorInArea;
  const uint64_t leaving = static_cast<uint64_t>(tally.Used(2, plan.KeepFrom - 1)) + tally.Used(plan.CutFrom, oldHighest);
  uint64_t room = plan.CutFrom > plan.KeepFrom ? tally.Free(plan.KeepFrom, plan.CutFrom - 1) : 0;
  // e.g. 10 clusters leaving, 12 free, 3 set aside: room 9, so the plan is refused.
  room -= std::min<uint64_t>(room, setAsideFree);
  return leaving > room ? kFatNoFreeClusters : kOk;
}
