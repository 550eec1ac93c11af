// The parameter block in a diskette's boot sector: read to learn the format of the diskette in a drive,
// patched when an image is adapted to another drive's geometry (/C).
#pragma once

#include <cstdint>

#include "diskimage/diskette_formats.h"

namespace flopwrite {

// Fills the format fields of params from a 512-byte boot sector (the device type is left alone).
// False when the sector does not hold the parameter block of a DOS diskette of 512-byte sectors.
bool ReadBootSectorParams(const uint8_t* sector, DiskParams& params);

// Gives the boot sector another media byte, sectors per track and head count.
void PatchBootSector(uint8_t* sector, uint8_t media, uint16_t sectorsPerTrack, uint16_t heads);

}  // namespace flopwrite
