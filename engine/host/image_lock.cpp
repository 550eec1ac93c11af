/*
 * Decides whether a disk image may be locked and, if it may, takes both an fcntl OFD lock and a
 * flock on it. LockImageFile first asks LoopDeviceMapsImage, which scans the loop entries of a
 * sysfs block directory. It compares each backing_file with the image, both by resolved path and
 * by device and inode. A mapped image is refused, and the locks last as long as the descriptor
 * placed in held.
 */
#include "engine/host/image_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "engine/api/result_codes.h"
#include "engine/host/sysfs_files.h"

namespace sorvane::host {
namespace {

std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  // A path that cannot be resolved is compared as given.
  return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

bool SameFile(const std::string& a, const struct stat& b) {
  struct stat st {};
  return stat(a.c_str(), &st) == 0 && st.st_dev == b.st_dev && st.st_ino == b.st_ino;
}

}  // namespace

bool LoopDeviceMapsImage(const std::string& imagePath, const std::string& sysBlockDir) {
  struct stat image {};
  if (stat(imagePath.c_str(), &image) != 0) return false;
  const std::string resolved = RealPath(imagePath);
  DIR* dir = opendir(sysBlockDir.c_str());
  if (dir == nullptr) return false;
  bool mapped = false;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (!name.starts_with("loop")) continue;
    const auto backing = ReadFirstLine(sysBlockDir + "/" + name + "/loop/backing_file");
    // The recorded backing path may differ from ours in its text, so a match on device and inode
    // counts too.
    if (backing && (*backing == resolved || SameFile(*backing, image))) {
      mapped = true;
      break;
    }
  }
  closedir(dir);
  return mapped;
}

int LockImageFile(const std::string& imagePath, std::vector<UniqueFd>* held, const std::string& sysBlockDir) {
  if (LoopDeviceMapsImage(imagePath, sysBlockDir)) return kCannotLock;

  // A write lock needs a descriptor open for writing; an image we may only read gets a read lock,
  // which still meets every writer.
  short lockType = F_WRLCK;
  UniqueFd fd(open(imagePath.c_str(), O_RDWR | O_CLOEXEC));
  if (!fd) {
    fd.Reset(open(imagePath.c_str(), O_RDONLY | O_CLOEXEC));
    lockType = F_RDLCK;
  }
  if (!fd) return kCannotLock;

  struct flock whole {};
  whole.l_type = lockType;
  whole.l_whence = SEEK_SET;
  whole.l_start = 0;
  whole.l_len = 0;  // to the end of the file, however long it grows
  // F_OFD_SETLK does not wait: a conflicting lock held elsewhere makes it fail at once.
  if (fcntl(fd.Get(), F_OFD_SETLK, &whole) != 0) return kCannotLock;
  // LOCK_NB likewise fails at once rather than waiting for another flock holder.
  if (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) return kCannotLock;
  held->push_back(std::move(fd));
  return kOk;
}

}  // namespace sorvane::host
