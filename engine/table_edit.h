// Changes to MBR and extended-boot-record entries, with the partition records kept in step.
#pragma once

#include <cstdint>

#include "engine/records.h"

int ResizeTableEntry(pi* p, uint32_t newSize);
// Type 0x3C only marks the operation in progress; any other type sets SysType and FsKind.
int SetTypeByte(pi* p, uint8_t type, uint8_t kind);
