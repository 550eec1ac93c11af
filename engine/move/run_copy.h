// One run of a move's copy between two places on one disk: count sectors read from `from` and written at
// `to`, the first sector of a volume with its hidden-sectors field following the new place. On a disk that
// only plans its writes (engine/base/planned_disk.h) the run is one step of the plan and the patched first
// sector one more.
#pragma once

#include <cstdint>

#include "engine/api/records.h"

struct RunCopy {
  bool Tolerant = false;     // past the point of no return: a lost sector is written as zeros or passed over
  bool PatchHidden = false;  // the run begins with the volume's boot sector
  uint32_t Hidden = 0;       // the value its hidden-sectors field takes
};

// buffer: room for count sectors. 0 or an I/O code (never for a tolerant copy).
[[nodiscard]] int CopyRun(const DiskInfo* disk, uint32_t from, uint32_t to, uint32_t count, uint8_t* buffer,
                            const RunCopy& how);
