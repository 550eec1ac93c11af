// Telling the kernel that a block device's partition table changed.
#pragma once

#include <string>

namespace sorvane::host {

// Asks the kernel to read the disk's table again (BLKRRPART). False when it refused, typically because
// a partition of the disk is in use (mounted, or locked by us): then only a restart shows the change.
bool RereadPartitionTable(const std::string& diskPath);

}  // namespace sorvane::host
