// Growing and shrinking HPFS partitions in place.
#pragma once

#include <cstdint>

#include "engine/api/records.h"

[[nodiscard]] int ResizeHpfs(pi* p, uint32_t newSize);
