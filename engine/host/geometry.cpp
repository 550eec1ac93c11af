#include "engine/host/geometry.h"

#include <algorithm>

#include "engine/le.h"

namespace sorvane::host {
namespace {

constexpr std::size_t kTableOffset = 446;
constexpr std::size_t kEntrySize = 16;
constexpr uint32_t kLastPlainCylinder = 1023;  // entries at or past it may hold a capped address
constexpr uint64_t kMaxCylinders = 65535;
constexpr uint16_t kBiosSectsPerTrack = 63;

// What one table entry says about the geometry, if anything.
bool EntryGeometry(const uint8_t* entry, HeadsAndSectors* shape) {
  const uint8_t type = GetU8(entry, 4);
  const uint32_t start = GetLe32(entry, 8);
  const uint32_t size = GetLe32(entry, 12);
  if (type == 0 || size == 0) return false;

  const uint32_t endHead = GetU8(entry, 5);
  const uint32_t endSect = GetU8(entry, 6) & 0x3F;
  const uint32_t endCyl = ((GetU8(entry, 6) & 0xC0u) << 2) | GetU8(entry, 7);
  if (endSect == 0 || endHead > 254) return false;

  const uint64_t heads = endHead + 1;
  const uint64_t cylinderSects = heads * endSect;
  const uint64_t lastSect = static_cast<uint64_t>(start) + size - 1;
  if (endCyl < kLastPlainCylinder) {
    const uint64_t chsLast = (endCyl * heads + endHead) * endSect + endSect - 1;
    if (chsLast != lastSect) return false;
  } else if ((lastSect + 1) % cylinderSects != 0) {
    // A capped address cannot be checked; at least the entry must end on a whole cylinder.
    return false;
  }
  shape->Heads = static_cast<uint16_t>(heads);
  shape->SectsPerTrack = static_cast<uint16_t>(endSect);
  return true;
}

}  // namespace

bool InferGeometryFromTable(const uint8_t* sector0, HeadsAndSectors* found) {
  if (GetU8(sector0, 510) != 0x55 || GetU8(sector0, 511) != 0xAA) return false;
  bool any = false;
  HeadsAndSectors agreed;
  for (std::size_t i = 0; i < 4; ++i) {
    HeadsAndSectors shape;
    if (!EntryGeometry(sector0 + kTableOffset + i * kEntrySize, &shape)) continue;
    if (any && (shape.Heads != agreed.Heads || shape.SectsPerTrack != agreed.SectsPerTrack)) return false;
    agreed = shape;
    any = true;
  }
  if (any) *found = agreed;
  return any;
}

HeadsAndSectors BiosTranslation(uint64_t sectorCount) {
  // Each step doubles the heads while 1024 cylinders of 63-sector tracks still cover the disk.
  HeadsAndSectors shape{255, kBiosSectsPerTrack};
  for (uint16_t heads = 16; heads <= 128; heads *= 2) {
    if (sectorCount <= 1024ull * heads * kBiosSectsPerTrack) {
      shape.Heads = heads;
      break;
    }
  }
  return shape;
}

DiskGeometry GeometryOf(uint32_t sectorCount, HeadsAndSectors shape) {
  DiskGeometry geometry;
  geometry.Heads = shape.Heads;
  geometry.SectsPerTrack = shape.SectsPerTrack;
  const uint64_t cylinderSects = static_cast<uint64_t>(shape.Heads) * shape.SectsPerTrack;
  if (cylinderSects != 0) {
    geometry.Cylinders = static_cast<uint16_t>(std::min<uint64_t>(sectorCount / cylinderSects, kMaxCylinders));
  }
  return geometry;
}

DiskGeometry ChooseGeometry(uint32_t sectorCount, HeadsAndSectors given, const uint8_t* sector0) {
  if (given.Heads != 0 && given.SectsPerTrack != 0) return GeometryOf(sectorCount, given);
  HeadsAndSectors fromTable;
  if (sector0 != nullptr && InferGeometryFromTable(sector0, &fromTable)) return GeometryOf(sectorCount, fromTable);
  return GeometryOf(sectorCount, BiosTranslation(sectorCount));
}

}  // namespace sorvane::host
