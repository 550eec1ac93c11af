// Which commands a classified partition offers (its OpsAllowed), from its kind, its flags and its place.
#pragma once

#include <cstdint>

#include "engine/api/records.h"

[[nodiscard]] int SetAllowedOps(pi* p);

// What a formatted FAT volume with 512-byte sectors allows.
constexpr uint8_t kFormattedFatOps = kOpResize | kOpConvert | kOpMove | kOpCheck | kOpInfo;
