#include "engine/host/restart.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace sorvane::host {

std::string RestartNotice(const std::vector<std::string>& disks) {
  if (disks.empty()) return "Restart the machine so that the running system sees the changes.\n";
  std::string notice = "Restart the machine so that the running system sees the new partition table of:\n";
  for (const std::string& disk : disks) notice += "  " + disk + "\n";
  return notice;
}

void EndForRestart(const std::vector<std::string>& disks) {
  sync();
  const std::string notice = RestartNotice(disks);
  std::fputs(notice.c_str(), stdout);
  std::fflush(stdout);
  std::exit(0);
}

}  // namespace sorvane::host
