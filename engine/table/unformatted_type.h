// After an unformatted partition changed size or place, its type byte follows: FAT types below cylinder
// 1024 by size, an IFS type past it.
#pragma once

#include "engine/api/records.h"

[[nodiscard]] int FixUnformattedType(pi* p);
