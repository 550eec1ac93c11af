/*
 * Opens the disk read-only and issues BLKRRPART. A failed open and a refused ioctl both give
 * false.
 */
#include "engine/host/table_reread.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

#include "engine/host/unique_fd.h"

namespace sorvane::host {

bool RereadPartitionTable(const std::string& diskPath) {
  UniqueFd fd(open(diskPath.c_str(), O_RDONLY | O_CLOEXEC));
  return fd && ioctl(fd.Get(), BLKRRPART, 0) == 0;
}

}  // namespace sorvane::host
