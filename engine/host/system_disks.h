// The machine's whole disks, for a start without disk arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sorvane::host {

// True for the kernel names of whole disks: sd*, vd*, hd*, xvd* (letters), nvme<n>n<m>, mmcblk<n>.
bool IsWholeDiskName(std::string_view name);

// Orders disk names as the kernel numbers them: sdb before sdaa, nvme2n1 before nvme10n1.
bool DiskNameLess(std::string_view a, std::string_view b);

// The device paths (/dev/NAME) of the first four whole disks listed in sysBlockDir, in name order.
std::vector<std::string> ListSystemDisks(const std::string& sysBlockDir = "/sys/block");

}  // namespace sorvane::host
