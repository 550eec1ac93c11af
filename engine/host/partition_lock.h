// Locking the partitions of a block device that hold a range of its sectors.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/host/unique_fd.h"

namespace sorvane::host {

// Opens every partition node of the disk that the kernel knows over [start, start + count) with O_EXCL,
// which fails while the partition is mounted, swapped on, mapped or locked by another program.
// 0 with the descriptors added to held; 27 when one is in use; 38 when programPath (normally the
// running program) lies on one of them. On an answer other than 0 nothing is left open.
[[nodiscard]] int LockPartitionRange(const std::string& diskPath, uint32_t start, uint32_t count,
                                     std::vector<UniqueFd>* held,
                       const std::string& programPath = "/proc/self/exe");

// Drops what the kernel has cached of a partition before its descriptor closes, so that the next
// user reads what was written through the whole disk.
void ForgetCachedSectors(int fd);

}  // namespace sorvane::host
