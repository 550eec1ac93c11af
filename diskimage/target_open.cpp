#include "diskimage/target_open.h"

#include <sys/stat.h>

#include <cerrno>

#include "diskimage/floppy_drive.h"
#include "diskimage/image_file_drive.h"
#include "diskimage/messages.h"
#include "diskimage/run_end.h"

namespace flopwrite {
namespace {

std::unique_ptr<DisketteDrive> OpenFloppy(const std::string& devicePath, const std::string& name) {
  std::unique_ptr<FloppyDrive> drive;
  switch (FloppyDrive::Open(devicePath, name, drive)) {
    case FloppyDrive::OpenResult::kOpened: return drive;
    case FloppyDrive::OpenResult::kNotFloppy: EndRun(kExitFailure, text::kFixedDisk);
    case FloppyDrive::OpenResult::kNoDrive: break;
  }
  EndRun(kExitFailure, text::kInvalidDrive);
}

std::unique_ptr<DisketteDrive> OpenImageFile(const std::string& path) {
  std::unique_ptr<DisketteDrive> drive = ImageFileDrive::Open(path);
  if (!drive) EndRun(kExitFailure, text::kInvalidDrive);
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
    const std::string device = DevicePathOfLetter(target.letter);
    if (device.empty()) EndRun(kExitFailure, text::kInvalidDrive);
    return OpenFloppy(device, std::string(1, target.letter));
  }
  struct stat st {};
  if (stat(target.path.c_str(), &st) != 0) {
    if (errno == ENOENT) return OpenImageFile(target.path);
    EndRun(kExitFailure, text::kInvalidDrive);
  }
  if (S_ISREG(st.st_mode)) return OpenImageFile(target.path);
  if (S_ISBLK(st.st_mode)) return OpenFloppy(target.path, target.path);
  EndRun(kExitFailure, text::kFixedDisk);
}

bool ImageIsOnTarget(const std::string& imagePath, const Target& target) {
  struct stat image {};
  if (stat(imagePath.c_str(), &image) != 0) return false;
  const std::string targetPath = target.letter != 0 ? DevicePathOfLetter(target.letter) : target.path;
  struct stat st {};
  if (targetPath.empty() || stat(targetPath.c_str(), &st) != 0) return false;
  if (S_ISBLK(st.st_mode)) return image.st_dev == st.st_rdev;
  return image.st_dev == st.st_dev && image.st_ino == st.st_ino;
}

}  // namespace flopwrite
