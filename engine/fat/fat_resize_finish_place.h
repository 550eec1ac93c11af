// Where a FAT resize lays down its finish journal and record (finish_record.h), known before anything is
// written.
//
// Nothing of the new layout reaches the disk before the partition is marked, so the journal and the record
// go where the old volume keeps nothing (free clusters, or sectors past its clusters) and the new volume
// will keep nothing either. The record lies in the last sector of the partition as the marked entry shows
// it: a growing partition is marked at its new size (its record past the old end), a shrinking one at its
// new size when that sector is free, else at its old size; the entry takes that size in the same write as
// the mark, so that the entry and the volume never disagree while the partition carries its own type.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/fat/fat_params.h"
#include "engine/fat/fat_resize_geometry.h"

struct FatResizeFinishPlace {
  uint32_t MarkedSects = 0;   // the entry's size while it carries the in-progress type
  uint32_t JournalFirst = 0;  // partition-relative; the room is JournalSects sectors
  uint32_t JournalSects = 0;  // the most a journal of this resize can take
  // Old clusters, free now, under the journal and the record: the vacating must leave them free.
  std::vector<uint16_t> SetAside;
};

// dirClusters: the clusters of the volume's subdirectories. 0 or 2008 (no such room).
[[nodiscard]] int PlanFinishPlace(const FatParms& old, const FatResizePlan& plan, uint32_t dirClusters,
                                  uint32_t oldPartSects,
                    uint32_t newPartSects, FatResizeFinishPlace* place);
// How many of the set-aside clusters lie where the vacated clusters could have gone (CheckPlanRoom).
uint32_t SetAsideFreeInRoom(const FatResizeFinishPlace& place, const FatParms& old, const FatResizePlan& plan);
