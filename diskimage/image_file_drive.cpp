/*
 * Lets an ordinary file stand in for a diskette drive. Open picks the descriptor and the write
 * protection. Lock refuses a file behind a loop device and takes a whole-file lock. SetMediaParams
 * records the format that bounds every later track and sector access. Formatting sizes the file
 * once, then writes and reads back each track; sector writes and verifies go straight to byte
 * offsets of sector number times kSectorBytes.
 */
#include "diskimage/image_file_drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "diskimage/boot_sector.h"
#include "diskimage/fd_io.h"
#include "diskimage/file_kind.h"

namespace flopwrite {
namespace {

// Answers 0 or the errno of the failed fcntl; the zeroed start and length make the lock cover the
// whole file.
int LockFile(int fd, short type, int command) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return fcntl(fd, command, &lock) == 0 ? 0 : errno;
}

}  // namespace

// Each loop entry's backing path is compared by device and inode, so another name for the same
// file still counts. Entries whose backing file cannot be read or stat'ed are passed over. Failing
// to stat fd or to open the directory answers false.
bool LoopDeviceMapsFile(int fd, const std::string& sysBlockDir) {
  struct stat file {};
  if (fstat(fd, &file) != 0) return false;
  DIR* dir = opendir(sysBlockDir.c_str());
  if (dir == nullptr) return false;
  bool mapped = false;
  while (const dirent* entry = readdir(dir)) {
    if (std::strncmp(entry->d_name, "loop", 4) != 0) continue;
    std::ifstream backing(sysBlockDir + "/" + entry->d_name + "/loop/backing_file");
    std::string backingPath;
    struct stat st {};
    if (std::getline(backing, backingPath) && stat(backingPath.c_str(), &st) == 0 && st.st_dev == file.st_dev &&
        st.st_ino == file.st_ino) {
      mapped = true;
      break;
    }
  }
  closedir(dir);
  return mapped;
}

std::unique_ptr<ImageFileDrive> ImageFileDrive::Open(const std::string& path, std::string& problem) {
  problem.clear();
  bool created = false;
  bool writeProtected = false;
  // Whatever the path names by the time it is opened, the open does not wait (a FIFO, a terminal); only a
  // regular file is kept, and on one the flag changes nothing.
  constexpr int kFlags = O_NONBLOCK | O_CLOEXEC;
  int fd = ::open(path.c_str(), O_RDWR | kFlags);
  if (fd < 0 && errno == ENOENT) {
    // Never through a symbolic link: a link to a missing file stays as it is.
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | kFlags, 0666);
    created = fd >= 0;
    // O_EXCL fails with EEXIST on a symbolic link, even a dangling one, or when the file appeared
    // since the first open. lstat tells the two apart, and errno is set back so that the message
    // reports the clash.
    if (fd < 0 && errno == EEXIST) {
      struct stat link {};
      if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        problem = "a symbolic link to a missing file";
        return nullptr;
      }
      errno = EEXIST;
    }
  }
  // Writing was refused, so the file is opened read-only and treated as write-protected.
  if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
    fd = ::open(path.c_str(), O_RDONLY | kFlags);
    writeProtected = true;
  }
  if (fd < 0) {
    problem = std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    problem = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    problem = NotATarget(st.st_mode);
  }
  if (!problem.empty()) {
    ::close(fd);
    return nullptr;
  }
  // A file that nobody may write is a write-protected diskette, even for the superuser.
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) writeProtected = true;
  return std::unique_ptr<ImageFileDrive>(new ImageFileDrive(path, fd, writeProtected, created));
}

ImageFileDrive::ImageFileDrive(std::string path, int fd, bool writeProtected, bool created)
    : path_(std::move(path)), fd_(fd), writeProtected_(writeProtected), created_(created) {}

ImageFileDrive::~ImageFileDrive() {
  Unlock();
  if (fd_ >= 0) ::close(fd_);
}

// Any lock failure, whatever its errno, answers kErrLockViolation and leaves locked_ false, so
// Unlock then does nothing.
int ImageFileDrive::Lock() {
  if (LoopDeviceMapsFile(fd_)) return kErrLockViolation;
  // A write lock needs a descriptor open for writing; a read lock still meets every writer.
  if (LockFile(fd_, writeProtected_ ? F_RDLCK : F_WRLCK, F_OFD_SETLK) != 0) return kErrLockViolation;
  locked_ = true;
  return 0;
}

void ImageFileDrive::Unlock() {
  if (locked_) LockFile(fd_, F_UNLCK, F_OFD_SETLK);
  locked_ = false;
}

int ImageFileDrive::RecommendedParams(DiskParams& params) {
  // A file is made for whatever format it holds; a blank one for none in particular.
  if (MediaParams(params) != 0) params = DiskParams{};
  params.deviceType = kDeviceTypeAny;
  return 0;
}

// On every failure params is left as it was; only a readable boot sector in a file at least as
// long as its total sectors fills it.
int ImageFileDrive::MediaParams(DiskParams& params) {
  struct stat st {};
  if (fstat(fd_, &st) != 0) return kErrReadFault;
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  if (size < kSectorBytes) return kErrNotDosDisk;
  uint8_t boot[kSectorBytes];
  if (ReadAll(fd_, boot, sizeof boot, 0) != 0) return kErrReadFault;
  DiskParams found;
  found.deviceType = kDeviceTypeAny;
  // A file shorter than its diskette is no whole diskette.
  if (!ReadBootSectorParams(boot, found) || size < uint64_t{found.totalSectors} * kSectorBytes) {
    return kErrNotDosDisk;
  }
  params = found;
  return 0;
}

// Only records the format. InFormat, and through it FormatTrack, WriteSectors and VerifySectors,
// check against it, so it must be set before them.
int ImageFileDrive::SetMediaParams(const DiskParams& params) {
  format_ = params;
  return 0;
}

// Summed in 64 bits so that 32-bit sector numbers cannot wrap. With 2880 sectors, first 2862 and
// count 18 fit exactly; first 2870 and count 18 do not.
bool ImageFileDrive::InFormat(uint64_t firstSector, uint64_t count) const {
  return firstSector + count <= format_.totalSectors;
}

int ImageFileDrive::WriteAt(uint64_t offset, const uint8_t* data, std::size_t bytes) {
  if (writeProtected_) return kErrWriteProtect;
  const int err = WriteAll(fd_, data, bytes, offset);
  return err == 0 ? 0 : WriteErrorFromErrno(err);
}

int ImageFileDrive::CompareAt(uint64_t offset, const uint8_t* data, std::size_t bytes) {
  std::vector<uint8_t> back(bytes);
  if (ReadAll(fd_, back.data(), bytes, offset) != 0) return kErrReadFault;
  return std::equal(back.begin(), back.end(), data) ? 0 : kErrDataError;
}

// This is the track's first sector. With 2 heads and 18 sectors per track, cylinder 3 head 1
// starts at (3*2+1)*18 = 126.
int ImageFileDrive::FormatTrack(uint16_t cylinder, uint16_t head) {
  const uint64_t first = (uint64_t{cylinder} * format_.heads + head) * format_.sectorsPerTrack;
  if (format_.sectorsPerTrack == 0 || !InFormat(first, format_.sectorsPerTrack)) return kErrSectorNotFound;
  if (writeProtected_) return kErrWriteProtect;
  // Done only on the first formatted track of this object; ftruncate also cuts a longer file down.
  if (!sized_) {
    // Formatting makes the file exactly as large as the diskette.
    if (ftruncate(fd_, static_cast<off_t>(uint64_t{format_.totalSectors} * kSectorBytes)) != 0) {
      return WriteErrorFromErrno(errno);
    }
    sized_ = true;
  }
  const std::vector<uint8_t> track(std::size_t{format_.sectorsPerTrack} * kSectorBytes, kFormatFillByte);
  const int err = WriteAt(first * kSectorBytes, track.data(), track.size());
  // The track is read back, so formatting also checks what the file holds.
  return err != 0 ? err : CompareAt(first * kSectorBytes, track.data(), track.size());
}

int ImageFileDrive::WriteSectors(uint32_t first, uint32_t count, const uint8_t* data) {
  if (!InFormat(first, count)) return kErrSectorNotFound;
  return WriteAt(uint64_t{first} * kSectorBytes, data, std::size_t{count} * kSectorBytes);
}

int ImageFileDrive::VerifySectors(uint32_t first, uint32_t count, const uint8_t* data) {
  if (!InFormat(first, count)) return kErrSectorNotFound;
  return CompareAt(uint64_t{first} * kSectorBytes, data, std::size_t{count} * kSectorBytes);
}

// A write-protected file was never written, so there is nothing to flush.
int ImageFileDrive::Refresh() {
  if (writeProtected_) return 0;
  return fdatasync(fd_) == 0 ? 0 : WriteErrorFromErrno(errno);
}

// Removes only a file this object made, and only once; the descriptor stays open until
// destruction.
void ImageFileDrive::Abandon() {
  if (created_) ::unlink(path_.c_str());
  created_ = false;
}

}  // namespace flopwrite
