// After an unformatted partition changed size or place, its type byte follows: FAT types below cylinder
// 1024 by size, an IFS type past it.
#pragma once

#include "engine/api/records.h"

int FixUnformattedType(pi* p);
