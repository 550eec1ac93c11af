// The emulated machine of the BIOS-rules program: its hard disks are the image files named on the command
// line, each as PATH or PATH:HEADS/SECTORS, at most four, in order.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dos/emulated_machine.h"

namespace sorvane::bios {

// An image that cannot be used stays in the list with its code, reported to the notice sink: a malformed
// argument, a file that cannot be opened, anything but a regular file (the BIOS rules never reach the
// machine's own disks), or an image that another program holds. Each image taken is locked for the
// machine's life. Its geometry is the given one, else the one its table was made with, else the BIOS
// translation by size. DOS's drive table is read from the disks taken.
std::unique_ptr<EmulatedMachine> MachineFromImages(const std::vector<std::string>& arguments,
                                                   DosFreeMemory dosMemory = {});

}  // namespace sorvane::bios
