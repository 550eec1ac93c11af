// Cylinder-head-sector addresses: the three bytes a partition-table entry keeps them in, and their
// conversion from and to sector numbers on a disk of a given number of heads and sectors per track.
//
// The three bytes: the head; the sector (1-based) in bits 0-5 with bits 8-9 of the cylinder in bits 6-7;
// bits 0-7 of the cylinder. Ten bits reach cylinder 1023 only: an address past it is written as the
// placeholder cylinder 1023, last head, last sector of the track.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/base/le.h"

constexpr uint32_t kLastChsCylinder = 1023;
constexpr std::size_t kChsBytes = 3;

struct ChsAddress {
  uint32_t cylinder = 0;
  uint32_t head = 0;
  uint32_t sector = 0;  // 1-based
  bool operator==(const ChsAddress&) const = default;
};

// Heads and sectors per track: all a conversion needs.
struct ChsShape {
  uint32_t heads = 0;
  uint32_t sectorsPerTrack = 0;
};

inline ChsAddress GetChs(const uint8_t* p, std::size_t off) {
  const uint8_t sectorAndHighCylinder = GetU8(p, off + 1);
  return {GetU8(p, off + 2) | (static_cast<uint32_t>(sectorAndHighCylinder & 0xC0) << 2), GetU8(p, off),
          static_cast<uint32_t>(sectorAndHighCylinder & 0x3F)};
}

// Bits the three bytes cannot hold are dropped; TableChs gives an address that fits.
inline void PutChs(uint8_t* p, std::size_t off, const ChsAddress& c) {
  PutU8(p, off, static_cast<uint8_t>(c.head));
  PutU8(p, off + 1, static_cast<uint8_t>((c.sector & 0x3F) | ((c.cylinder >> 2) & 0xC0)));
  PutU8(p, off + 2, static_cast<uint8_t>(c.cylinder & 0xFF));
}

inline ChsAddress ChsOfSector(uint64_t sector, const ChsShape& shape) {
  const uint64_t track = sector / shape.sectorsPerTrack;
  return {static_cast<uint32_t>(track / shape.heads), static_cast<uint32_t>(track % shape.heads),
          static_cast<uint32_t>(sector % shape.sectorsPerTrack + 1)};
}

// The sector number an address names. An address with sector 0 names none: the answer then wraps.
inline uint64_t SectorOfChs(const ChsAddress& c, const ChsShape& shape) {
  return (uint64_t{c.cylinder} * shape.heads + c.head) * shape.sectorsPerTrack + c.sector - 1;
}

inline ChsAddress ChsPlaceholder(const ChsShape& shape) {
  return {kLastChsCylinder, shape.heads - 1, shape.sectorsPerTrack};
}

inline bool IsChsPlaceholder(const ChsAddress& c, const ChsShape& shape) { return c == ChsPlaceholder(shape); }

// What a table entry holds for the sector: its address, or past cylinder 1023 the placeholder.
inline ChsAddress TableChs(uint64_t sector, const ChsShape& shape) {
  const ChsAddress c = ChsOfSector(sector, shape);
  return c.cylinder > kLastChsCylinder ? ChsPlaceholder(shape) : c;
}
