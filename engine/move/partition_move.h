// Moving a partition to another place on its disk.
#pragma once

#include <cstdint>

#include "engine/api/records.h"

[[nodiscard]] int kvMove(pi* p, uint32_t newStart);
