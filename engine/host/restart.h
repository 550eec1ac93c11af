// The end of a run after changes that only a restart of the machine lets the running system see.
#pragma once

#include <string>
#include <vector>

namespace sorvane::host {

// What the user is told: which disks need the machine restarted.
std::string RestartNotice(const std::vector<std::string>& disks);

// Flushes everything to the disks and sends the notice to the front end's notice sink. The machine itself
// is never restarted: the program ends when the front end returns.
void PrepareRestart(const std::vector<std::string>& disks);

}  // namespace sorvane::host
