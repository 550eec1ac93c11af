// Growing and shrinking HPFS partitions in place.
#pragma once

#include <cstdint>

#include "engine/records.h"

int ResizeHpfs(pi* p, uint32_t newSize);
// Whether HPFS partitions are offered for resize at all.
constexpr bool kHpfsResizeBuilt = true;
