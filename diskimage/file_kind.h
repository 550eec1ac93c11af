// What a path names, in the words flopwrite uses when it refuses the path.
#pragma once

#include <sys/types.h>

#include <string>

namespace flopwrite {

// "a directory", "a FIFO", "a character device", "a block device", "a socket", "a regular file", or "not a
// regular file" for any other kind.
std::string KindOf(mode_t mode);

// Why a path of that kind is refused as the image ("a FIFO, not a diskette image file"), and as the target.
std::string NotAnImage(mode_t mode);
std::string NotATarget(mode_t mode);

}  // namespace flopwrite
