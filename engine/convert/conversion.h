// Converting a FAT volume to HPFS in place.
#pragma once

#include <cstdint>

#include "engine/api/records.h"

[[nodiscard]] int ConvertPartition(pi* p, uint32_t* word, ConvertOptions* options);
