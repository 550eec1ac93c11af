// From the command line's target to a drive: A: and B: are the first two diskette drives; a path names a
// diskette image file (made when missing) or a diskette drive's device. Anything else is refused.
#pragma once

#include <memory>
#include <string>

#include "diskimage/command_line.h"
#include "diskimage/diskette_drive.h"

namespace flopwrite {

// The device of a drive letter, or empty for a letter with no diskette drive.
std::string DevicePathOfLetter(char letter);

// Ends the run with "Invalid drive specified" or "Cannot write to a fixed disk", and a line that names the
// target and what is wrong with it, when it cannot.
std::unique_ptr<DisketteDrive> OpenTarget(const Target& target);

// Whether the image file lies on the target: it is the target file, or on the diskette in the drive.
bool ImageIsOnTarget(const std::string& imagePath, const Target& target);

}  // namespace flopwrite
