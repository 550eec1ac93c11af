/*
 * Turns the command line's target into an open drive. A letter maps to a fixed device path and
 * opens as a floppy. A path is stat'ed first: it opens as an image file when it is missing or
 * regular, and as a floppy when it is a block device. Every failure ends the run through
 * RefuseArgument with exit code 1 and a line naming the argument. ImageIsOnTarget compares device
 * and inode numbers to tell whether the image file lives on the target.
 */
#include "diskimage/target_open.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "diskimage/file_kind.h"
#include "diskimage/floppy_drive.h"
#include "diskimage/image_file_drive.h"
#include "diskimage/messages.h"
#include "diskimage/run_end.h"

namespace flopwrite {
namespace {

// name: the drive letter, or the device's path. A refusal of a letter names the device it stands for too.
std::unique_ptr<DisketteDrive> OpenFloppy(const std::string& devicePath, const std::string& name) {
  std::unique_ptr<FloppyDrive> drive;
  std::string problem;
  const FloppyDrive::OpenResult opened = FloppyDrive::Open(devicePath, name, drive, problem);
  if (opened == FloppyDrive::OpenResult::kOpened) return drive;
  // For a letter the reason names the device too, e.g. "A: /dev/fd0: <problem>".
  if (name != devicePath) problem = devicePath + ": " + problem;
  // Only kNotFloppy gives the fixed-disk message; any other failure is an invalid drive.
  RefuseArgument(kExitFailure, opened == FloppyDrive::OpenResult::kNotFloppy ? text::kFixedDisk : text::kInvalidDrive,
                 name, problem);
}

std::unique_ptr<DisketteDrive> OpenImageFile(const std::string& path) {
  std::string problem;
  std::unique_ptr<DisketteDrive> drive = ImageFileDrive::Open(path, problem);
  if (!drive) RefuseArgument(kExitFailure, text::kInvalidDrive, path, problem);
  return drive;
}

}  // namespace

std::string DevicePathOfLetter(char letter) {
  if (letter == 'A') return "/dev/fd0";
  if (letter == 'B') return "/dev/fd1";
  return {};
}

std::unique_ptr<DisketteDrive> OpenTarget(const Target& target) {
  if (target.letter != 0) {
    const std::string letter(1, target.letter);
    const std::string device = DevicePathOfLetter(target.letter);
    if (device.empty()) {
      RefuseArgument(kExitFailure, text::kInvalidDrive, letter,
                     "not a diskette drive; the diskette drives are A: and B:");
    }
    return OpenFloppy(device, letter);
  }
  struct stat st {};
  if (stat(target.path.c_str(), &st) != 0) {
    // A missing path is no error: it is handed to ImageFileDrive::Open as a new image file.
    if (errno == ENOENT) return OpenImageFile(target.path);
    RefuseArgument(kExitFailure, text::kInvalidDrive, target.path, std::strerror(errno));
  }
  if (S_ISREG(st.st_mode)) return OpenImageFile(target.path);
  if (S_ISBLK(st.st_mode)) return OpenFloppy(target.path, target.path);
  RefuseArgument(kExitFailure, text::kInvalidDrive, target.path, NotATarget(st.st_mode));
}

bool ImageIsOnTarget(const std::string& imagePath, const Target& target) {
  struct stat image {};
  // An image or target that cannot be stat'ed counts as not on the target.
  if (stat(imagePath.c_str(), &image) != 0) return false;
  const std::string targetPath = target.letter != 0 ? DevicePathOfLetter(target.letter) : target.path;
  struct stat st {};
  if (targetPath.empty() || stat(targetPath.c_str(), &st) != 0) return false;
  // For a device, the image is on it when the filesystem holding the image is that very device.
  if (S_ISBLK(st.st_mode)) return image.st_dev == st.st_rdev;
  // For a file, both must be the same file: same device and same inode.
  return image.st_dev == st.st_dev && image.st_ino == st.st_ino;
}

}  // namespace flopwrite
