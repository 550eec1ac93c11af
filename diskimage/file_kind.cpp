/*
 * Names the kind of file a stat mode describes and builds from it the text that refuses a path as
 * the image or as the target.
 */
#include "diskimage/file_kind.h"

#include <sys/stat.h>

namespace flopwrite {

std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISREG(mode)) return "a regular file";
  return "not a regular file";
}

// For a directory: "a directory, not a diskette image file".
std::string NotAnImage(mode_t mode) { return KindOf(mode) + ", not a diskette image file"; }

std::string NotATarget(mode_t mode) { return KindOf(mode) + ", not a diskette drive or a diskette image file"; }

}  // namespace flopwrite
