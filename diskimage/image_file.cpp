#include "diskimage/image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "diskimage/file_kind.h"
#include "diskimage/messages.h"
#include "diskimage/run_end.h"

namespace flopwrite {
namespace {

// Why the open file cannot be the image, or nothing when it can: then st describes it and a read lock is
// held on it, so that nobody writes it meanwhile.
std::string LockedImageProblem(int fd, struct stat& st) {
  if (fstat(fd, &st) != 0) return std::strerror(errno);
  if (!S_ISREG(st.st_mode)) return NotAnImage(st.st_mode);
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return {};
  return errno == EAGAIN || errno == EACCES ? "in use by another program" : std::strerror(errno);
}

}  // namespace

ImageFile::~ImageFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool ImageFile::Open(const std::string& path, std::string& problem) {
  // Without O_NONBLOCK a FIFO would hold the open until a writer came; on a regular file the flag changes
  // nothing.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    problem = std::strerror(errno);
    return false;
  }
  struct stat st {};
  problem = LockedImageProblem(fd, st);
  if (!problem.empty()) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  size_ = static_cast<uint64_t>(st.st_size);
  position_ = 0;
  return true;
}

void ImageFile::Seek(uint64_t offset) { position_ = offset; }

std::size_t ImageFile::Read(uint8_t* buffer, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = ::pread(fd_, buffer + done, n - done, static_cast<off_t>(position_));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) EndRun(kExitReadFailed, text::kReadFailed);
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
    position_ += static_cast<uint64_t>(got);
  }
  return done;
}

}  // namespace flopwrite
