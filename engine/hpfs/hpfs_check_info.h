// Runs the check of an HPFS volume and turns its statistics into the record the front end shows.
#pragma once

#include "engine/api/check_results.h"
#include "engine/api/records.h"

[[nodiscard]] int GetHpfsCheckInfo(pi* p, HpfsCheckResult* result);
