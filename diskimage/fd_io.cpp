/*
 * ReadAll and WriteAll share one loop over pread or pwrite that goes on from where each partial
 * transfer stopped, at the matching file offset.
 */
#include "diskimage/fd_io.h"

#include <unistd.h>

#include <cerrno>

namespace flopwrite {
namespace {

template <typename Transfer, typename Byte>
int TransferAll(Transfer transfer, int fd, Byte* data, std::size_t bytes, uint64_t offset) {
  std::size_t done = 0;
  while (done < bytes) {
    const ssize_t n = transfer(fd, data + done, bytes - done, static_cast<off_t>(offset + done));
    // An interrupted call is tried again at the same offset.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // A call that moves no bytes has reached the end of the file or device; answering ENOSPC keeps
    // it from looping forever.
    if (n == 0) return ENOSPC;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

int ReadAll(int fd, uint8_t* data, std::size_t bytes, uint64_t offset) {
  return TransferAll(::pread, fd, data, bytes, offset);
}

int WriteAll(int fd, const uint8_t* data, std::size_t bytes, uint64_t offset) {
  return TransferAll(::pwrite, fd, data, bytes, offset);
}

}  // namespace flopwrite
