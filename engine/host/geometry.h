// The cylinder, head and sector geometry a disk is addressed with when table entries are encoded.
#pragma once

#include <cstdint>

#include "engine/base/platform.h"

namespace sorvane::host {

struct HeadsAndSectors {
  uint16_t Heads = 0;
  uint16_t SectsPerTrack = 0;
};

// The heads and sectors per track the primary table was laid out with: every used entry whose end
// lies on a cylinder boundary gives heads = end head + 1 and sectors = end sector, checked against its
// start and size. All such entries must agree. False when sector0 holds no table or no entry tells.
bool InferGeometryFromTable(const uint8_t* sector0, HeadsAndSectors* found);

// The BIOS translation by size: 63 sectors per track and 16, 32, 64, 128 or 255 heads.
HeadsAndSectors BiosTranslation(uint64_t sectorCount);

// Whole cylinders of the disk (at most 65535); sectors past the last whole cylinder are not used.
DiskGeometry GeometryOf(uint32_t sectorCount, HeadsAndSectors shape);

// The given geometry when shape names one, else the table's, else the BIOS translation.
// sector0 may be null when the first sector could not be read.
DiskGeometry ChooseGeometry(uint32_t sectorCount, HeadsAndSectors given, const uint8_t* sector0);

}  // namespace sorvane::host
