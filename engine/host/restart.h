// The end of a run after changes that only a restart of the machine lets the running system see.
#pragma once

#include <string>
#include <vector>

namespace sorvane::host {

// What the user is told: which disks need the machine restarted.
std::string RestartNotice(const std::vector<std::string>& disks);

// Flushes everything to the disks, prints the notice on the standard output and ends the program with
// status 0. The machine itself is never restarted.
[[noreturn]] void EndForRestart(const std::vector<std::string>& disks);

}  // namespace sorvane::host
