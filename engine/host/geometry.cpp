#include "engine/host/geometry.h"

#include <algorithm>

#include "engine/table/table_entry.h"

namespace sorvane::host {
namespace {

constexpr uint64_t kMaxCylinders = 65535;
constexpr uint16_t kBiosSectsPerTrack = 63;

// What one table entry says about the geometry, if anything.
bool EntryGeometry(const TableEntryView& entry, HeadsAndSectors* shape) {
  const uint32_t start = entry.RelativeStart();
  const uint32_t size = entry.Sectors();
  if (entry.Type() == 0 || size == 0) return false;

  const ChsAddress end = entry.End();
  if (end.sector == 0 || end.head > 254) return false;

  // An entry ending on a cylinder boundary ends at the last head and the last sector of the track.
  const ChsShape implied{end.head + 1, end.sector};
  const uint64_t cylinderSects = uint64_t{implied.heads} * implied.sectorsPerTrack;
  const uint64_t lastSect = static_cast<uint64_t>(start) + size - 1;
  // At cylinder 1023 and past it the address may be the placeholder.
  if (end.cylinder < kLastChsCylinder) {
    if (SectorOfChs(end, implied) != lastSect) return false;
  } else if ((lastSect + 1) % cylinderSects != 0) {
    // A capped address cannot be checked; at least the entry must end on a whole cylinder.
    return false;
  }
  shape->Heads = static_cast<uint16_t>(implied.heads);
  shape->SectsPerTrack = static_cast<uint16_t>(implied.sectorsPerTrack);
  return true;
}

}  // namespace

bool InferGeometryFromTable(const uint8_t* sector0, HeadsAndSectors* found) {
  if (!HasBootSignature(sector0)) return false;
  bool any = false;
  HeadsAndSectors agreed;
  for (uint8_t slot = 0; slot < kTableSlots; ++slot) {
    HeadsAndSectors shape;
    if (!EntryGeometry(TableEntryView::InSector(sector0, slot), &shape)) continue;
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
