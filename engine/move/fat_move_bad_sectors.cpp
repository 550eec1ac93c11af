// The bad sectors of a FAT move: the surface test of the part of the new place the volume does not cover
// yet, the sectors of the clusters the source volume has marked bad, the clusters that will lie on any of
// them after the move, and the emptying of those clusters in the source volume before anything is copied.
#include <algorithm>

#include "engine/api/progress_records.h"
#include "engine/api/result_codes.h"
#include "engine/base/diagnostics.h"
#include "engine/base/progress.h"
#include "engine/base/surface_test.h"
#include "engine/fat/fat_table.h"
#include "engine/fat/fat_update.h"
#include "engine/fat/fat_vacate.h"
#include "engine/move/fat_move_run.h"
#include "engine/move/finish_move.h"

int FatMoveRun::SurfaceTestDestination() {
  // Toward the start: the sectors in front of the old start; toward the end: those past the old end; the
  // whole new place when the two places do not meet.
  uint64_t first = 0, count = sects_;
  if (overlapping_) {
    count = distance_;
    if (towardEnd_) first = sects_ - distance_;
  }
  OwnedBadSectorList list;
  int rc = TestSectors(hDst_, static_cast<uint32_t>(first), static_cast<uint32_t>(count), list.Fresh(), 2, 6, 95,
                       kProgressCancelAllowed);
  if (rc == kOk) {
    uint32_t found = 0;
    ForEachBadSector(list.get(), [&](uint32_t) { ++found; });
    if (found != 0) rc = newBad_.sectors.Allocate(found);
    if (rc == kOk) {
      ForEachBadSector(list.get(), [&](uint32_t r) {
        const uint32_t s = static_cast<uint32_t>(newStart_ + r);
        DebugPrint("Bad sector: %ld  (logical sector %ld)\n", static_cast<long>(s), static_cast<long>(r));
        newBad_.sectors[newBad_.count++] = s;
      });
    }
  }
  (void)StartProgressPhase(2, 95, 100);  // bounds in order
  return rc;
}

int FatMoveRun::ListOldBadSectors() {
  const uint32_t perCluster = static_cast<uint32_t>(parms_.SectsPerCluster) * factor_;
  uint64_t total = 0;
  for (uint32_t c = 2; c <= parms_.HighestCluster; ++c) total += parms_.Fat[c] == kFatBad ? perCluster : 0;
  if (total == 0) return kOk;
  if (int rc = oldBad_.sectors.Allocate(total)) return rc;
  for (uint32_t c = 2; c <= parms_.HighestCluster; ++c) {
    if (parms_.Fat[c] != kFatBad) continue;
    const uint64_t first = oldStart_ + static_cast<uint64_t>(FirstSectorOfCluster(parms_, c)) * factor_;
    for (uint32_t j = 0; j < perCluster; ++j) oldBad_.sectors[oldBad_.count++] = static_cast<uint32_t>(first + j);
  }
  return kOk;
}

bool FatMoveRun::AnyBadBelow(uint32_t end) const {
  for (const SectorList* list : {&oldBad_, &newBad_}) {
    for (uint32_t i = 0; i < list->count; ++i) {
      if (list->sectors[i] >= newStart_ && list->sectors[i] < newStart_ + uint64_t{end}) return true;
    }
  }
  return false;
}

bool FatMoveRun::RecordOnBadSector() const {
  const uint32_t top = record_->Top();
  for (const SectorList* list : {&oldBad_, &newBad_}) {
    for (uint32_t i = 0; i < list->count; ++i) {
      if (list->sectors[i] == top || list->sectors[i] + 1 == top) return true;
    }
  }
  return false;
}

int FatMoveRun::CollectBadTargets() {
  const uint64_t total = uint64_t{oldBad_.count} + newBad_.count;
  if (total == 0) return kOk;
  if (int rc = targets_.Allocate(total)) return rc;
  const uint64_t dataStart = newStart_ + uint64_t{parms_.FirstDataSect} * factor_;
  const uint64_t perCluster = uint64_t{parms_.SectsPerCluster} * factor_;
  for (const SectorList* list : {&oldBad_, &newBad_}) {
    for (uint32_t i = 0; i < list->count; ++i) {
      const uint64_t s = list->sectors[i];
      if (s < dataStart || s >= newStart_ + sects_) continue;
      const uint64_t cluster = (s - dataStart) / perCluster + 2;
      // Past the last cluster the sector holds nothing of the volume.
      if (cluster <= parms_.HighestCluster) targets_[targetCount_++] = static_cast<uint16_t>(cluster);
    }
  }
  uint16_t* begin = targets_.get();
  std::sort(begin, begin + targetCount_);
  targetCount_ = static_cast<uint32_t>(std::unique(begin, begin + targetCount_) - begin);
  return kOk;
}

int FatMoveRun::VacateBadTargets() {
  if (targetCount_ == 0) return kOk;
  if (int rc = marked_.Allocate(targetCount_)) return rc;
  uint16_t* fat = parms_.Fat.get();
  // Every free target is marked first, so that no data moved out of one target lands on another.
  for (uint32_t i = 0; i < targetCount_; ++i) {
    const uint16_t c = targets_[i];
    if (fat[c] == kFatFree || fat[c] == kFatReserved) {
      fat[c] = kFatBad;
      marked_[markedCount_++] = c;
    }
  }
  // Then each run of neighbouring targets that hold data is emptied and marked in turn.
  for (uint32_t i = 0; i < targetCount_;) {
    if (fat[targets_[i]] == kFatBad) {
      ++i;
      continue;
    }
    uint32_t j = i + 1;
    while (j < targetCount_ && targets_[j] == targets_[j - 1] + 1 && fat[targets_[j]] != kFatBad) ++j;
    const uint16_t first = targets_[i], last = targets_[j - 1];
    if (!vacateRan_ && mayEmpty_ && !mayEmpty_(parms_)) return kFatNoFreeClusters;
    vacateRan_ = true;
    if (int rc = FatVacate(hSrc_, &parms_, first, last)) {
      DebugPrint("%s failed: %d\n", "FatVacate()", rc);
      return rc;
    }
    for (uint32_t c = first; c <= last; ++c) {
      if (fat[c] != kFatFree) {
        DebugPrint("Error marking bad sectors -- data in bad cluster\r\n");
        return kVacateClustersLeft;
      }
      fat[c] = kFatBad;
      marked_[markedCount_++] = static_cast<uint16_t>(c);
    }
    i = j;
  }
  return kOk;
}

void FatMoveRun::RollBack() {
  // Only the vacating writes the source FAT; what it wrote may carry the marks of this run.
  if (!vacateRan_ || markedCount_ == 0) return;
  DebugPrint("*** Roll-back condition encountered... Restoring original bad clusters ***\r\n");
  parms_.Fat.Free();
  int rc = LoadFatEntries(hSrc_, &parms_);
  if (rc == kOk) {
    for (uint32_t i = 0; i < markedCount_; ++i) {
      if (parms_.Fat[marked_[i]] == kFatBad) parms_.Fat[marked_[i]] = kFatFree;
    }
    rc = UpdateFat(hSrc_, parms_);
  }
  if (rc != kOk) DebugPrint("%s failed: %d\n", "RollBack()", rc);
}
