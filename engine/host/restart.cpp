/*
 * Builds the restart message, with one indented line per disk or a general sentence when no disk
 * is named, and passes it to Notify only after sync() has returned.
 */
#include "engine/host/restart.h"

#include <unistd.h>

#include "engine/api/notices.h"

namespace sorvane::host {

std::string RestartNotice(const std::vector<std::string>& disks) {
  if (disks.empty()) return "Restart the machine so that the running system sees the changes.\n";
  std::string notice = "Restart the machine so that the running system sees the new partition table of:\n";
  for (const std::string& disk : disks) notice += "  " + disk + "\n";
  return notice;
}

void PrepareRestart(const std::vector<std::string>& disks) {
  sync();
  Notify(Notice::Restart, RestartNotice(disks));
}

}  // namespace sorvane::host
