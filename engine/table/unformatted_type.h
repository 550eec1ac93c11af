// After an unformatted partition changed size or place, its type byte follows: FAT types below cylinder
// 1024 by size, an IFS type past it.
#pragma once

#include <cstdint>

#include "engine/api/records.h"

struct PartitionType {
  uint8_t Type = 0;
  uint8_t Kind = 0;
  bool operator==(const PartitionType&) const = default;
};

// The type and kind p takes once it lies at [start, start + sects): an unformatted partition's follow its
// place and size; every other partition keeps its own. A move gives the entry this type in the write that
// closes its window, so that a move and the finish of an interrupted one leave the same type.
PartitionType TypeAtPlace(const pi* p, uint64_t start, uint64_t sects);

// Gives p the type TypeAtPlace names for where it lies now, when that differs from its own.
[[nodiscard]] int FixUnformattedType(pi* p);
