// The Dual Boot files "\OS2\SYSTEM\BOOT.OS2" and "\OS2\SYSTEM\BOOT.DOS" each begin with a saved copy of the
// volume's boot sector; after a resize or a move their layout fields must follow the volume's.
#pragma once

#include <cstdint>

#include "engine/api/records.h"

// Copies bytes per sector, sectors per cluster, reserved sectors, number of FATs, root entries, both
// totals, sectors per FAT and hidden sectors from boot (the volume's boot sector as it now is) into the
// first sector of each file, written through handle. A file is left alone when it is missing, shorter
// than a sector, or when its first sector is no boot sector of this volume (the signature 0xAA55, a jump,
// and the fields that neither a resize nor a move changes: bytes per sector, sectors per cluster,
// reserved sectors, number of FATs and media byte, as in boot). 0 or a read, write or memory code.
[[nodiscard]] int UpdateDualBootFiles(const uint8_t* boot, int handle, pi* p);
