// Ties an image to a diskette format and the target drive: the format the image's file system needs,
// the drive's device type, the diskette's present format, and the working format for writing.
#pragma once

#include <cstdint>

#include "diskimage/command_line.h"
#include "diskimage/diskette_formats.h"
#include "diskimage/image_header.h"

namespace flopwrite {

// /C: when the image fits the drive's format (the recommended one when formatting, else the diskette's),
// the image takes that format's media byte, track size and heads, and its total becomes that format's.
void AdaptGeometry(ImageHeader& header, uint64_t& totalSectors, const DiskParams& driveFormat);

// Answers the format row and fills working with it (keeping the device type); under /F, or when the
// header has none, the header's total becomes the format's. Ends the run when the image cannot go on
// the diskette.
const FormatRow& CheckFormat(ImageHeader& header, const Switches& switches, const DiskParams& recommended,
                             DiskParams& working);

}  // namespace flopwrite
