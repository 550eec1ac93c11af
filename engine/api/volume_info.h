// The information records of FAT and HPFS volumes.
#pragma once

#include "engine/api/records.h"

[[nodiscard]] int GetFatInfo(pi* p, FatInfo* info);
[[nodiscard]] int GetHpfsInfo(pi* p, HpfsInfo* info);
