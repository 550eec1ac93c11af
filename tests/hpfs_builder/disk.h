// Disk images for built volumes: a new sparse file, and a DOS partition table written by sfdisk.
#pragma once

#include <cstdint>
#include <string>

#include "tests/hpfs_builder/builder.h"

namespace sorvane::hpfs_builder {

// A new sparse image file of `sectors` sectors.
void MakeImage(const std::string& path, uint64_t sectors);
// A DOS partition table with one primary partition [start, start + count) of `type`, by sfdisk.
void WriteMbr(const std::string& image, uint32_t start, uint32_t count, uint8_t type = 0x07);

// A new image holding the volume at `start`: with a partition table whose one partition is the
// volume when `mbr`, else bare sectors before it. The image ends 64 sectors after the volume.
BuiltVolume BuildDisk(const VolumeDesign& design, const std::string& image, uint32_t start = 63, bool mbr = true);

}  // namespace sorvane::hpfs_builder
