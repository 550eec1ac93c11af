// Locking a disk image file against the other users of the machine.
#pragma once

#include <string>
#include <vector>

#include "engine/host/unique_fd.h"

namespace sorvane::host {

// True when a loop device listed in sysBlockDir maps the image.
bool LoopDeviceMapsImage(const std::string& imagePath, const std::string& sysBlockDir = "/sys/block");

// Takes an OFD write lock over the whole image and a flock on it, so both kinds of lockers (virtual
// machines lock byte ranges with fcntl, other programs use flock) see it in use. 0 with the locked
// descriptor added to held; 27 when the image is locked elsewhere or a loop device maps it, with nothing
// left open.
[[nodiscard]] int LockImageFile(const std::string& imagePath, std::vector<UniqueFd>* held,
                  const std::string& sysBlockDir = "/sys/block");

}  // namespace sorvane::host
