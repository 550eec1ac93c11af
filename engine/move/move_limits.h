// How far a partition may move: the free sectors before it (to the first start on its grid) and after it.
#pragma once

#include "engine/api/records.h"

[[nodiscard]] int GetMoveLimits(pi* p, MoveLimits* limits);
