// Which commands a classified partition offers (its OpsAllowed), from its kind, its flags and its place.
#pragma once

#include <cstdint>

#include "engine/api/records.h"

[[nodiscard]] int SetAllowedOps(pi* p);

// A change that failed after the in-progress type may have reached p's entry and could not take it back for
// certain: the record shows what the table shows, a partition of kind 60 that offers no operation.
void ShowInProgress(pi* p);

// What a formatted FAT volume with 512-byte sectors allows.
constexpr uint8_t kFormattedFatOps = kOpResize | kOpConvert | kOpMove | kOpCheck | kOpInfo;
