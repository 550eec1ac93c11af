#include "diskimage/image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "diskimage/messages.h"
#include "diskimage/run_end.h"

namespace flopwrite {

ImageFile::~ImageFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool ImageFile::Open(const std::string& path) {
  // Without O_NONBLOCK a FIFO would hold the open until a writer came; on a regular file the flag changes
  // nothing.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_OFD_SETLK, &lock) != 0) {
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
