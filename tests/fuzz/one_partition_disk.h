// The table of the fuzz targets' memory disks: one active primary partition from sector 16 to the disk's
// end, on the cylinder grid of 2 heads x 16 sectors. Test-only.
#pragma once

#include <cstdint>

#include "engine/api/records.h"
#include "tests/support/memory_platform.h"

namespace sorvane::fuzz {

constexpr uint32_t kFuzzPartitionStart = 16;

void PutOnePartitionTable(MemoryDisk& disk, uint16_t cylinders, uint8_t type);

// Opens the engine over the platform (installed as the override) and answers the last partition of the
// given kind, or null. *open says whether the engine opened; pass it to CloseFuzzEngine.
pi* OpenFuzzEngine(MemoryPlatform& platform, uint8_t kind, bool* open);
void CloseFuzzEngine(bool open);

}  // namespace sorvane::fuzz
