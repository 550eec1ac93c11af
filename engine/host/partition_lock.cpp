#include "engine/host/partition_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "engine/api/result_codes.h"
#include "engine/host/sysfs_files.h"

namespace sorvane::host {
namespace {

struct KernelPartition {
  std::string Node;  // /dev/NAME
  dev_t Device = 0;
};

// The kernel's directory of a block device, e.g. /sys/devices/virtual/block/loop0.
std::string SysfsDirOf(dev_t device) {
  const std::string link =
      "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
  char resolved[PATH_MAX];
  return realpath(link.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

std::optional<dev_t> ParseDevice(const std::string& text) {
  unsigned majorNumber = 0;
  unsigned minorNumber = 0;
  char end = 0;
  if (std::sscanf(text.c_str(), "%u:%u%c", &majorNumber, &minorNumber, &end) != 2) return std::nullopt;
  return makedev(majorNumber, minorNumber);
}

// The device node the kernel named in the partition's uevent file.
std::string NodeName(const std::string& partitionDir, const std::string& fallback) {
  std::ifstream in(partitionDir + "/uevent");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("DEVNAME=")) return "/dev/" + line.substr(8);
  }
  return "/dev/" + fallback;
}

// The partitions of the disk that overlap [start, start + count), or false when one cannot be
// identified by its node.
bool OverlappingPartitions(const std::string& diskDir, uint64_t start, uint64_t count,
                           std::vector<KernelPartition>* found) {
  DIR* dir = opendir(diskDir.c_str());
  if (dir == nullptr) return false;
  bool ok = true;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string partitionDir = diskDir + "/" + name;
    if (!ReadNumber(partitionDir + "/partition")) continue;
    const auto partStart = ReadNumber(partitionDir + "/start");
    const auto partSize = ReadNumber(partitionDir + "/size");
    const auto devText = ReadFirstLine(partitionDir + "/dev");
    const auto device = devText ? ParseDevice(*devText) : std::nullopt;
    if (!partStart || !partSize || !device) {
      ok = false;
      break;
    }
    if (*partStart >= start + count || start >= *partStart + *partSize) continue;
    KernelPartition partition{NodeName(partitionDir, name), *device};
    struct stat st {};
    if (stat(partition.Node.c_str(), &st) != 0 || !S_ISBLK(st.st_mode) || st.st_rdev != partition.Device) {
      ok = false;
      break;
    }
    found->push_back(std::move(partition));
  }
  closedir(dir);
  return ok;
}

}  // namespace

int LockPartitionRange(const std::string& diskPath, uint32_t start, uint32_t count, std::vector<UniqueFd>* held,
                       const std::string& programPath) {
  struct stat disk {};
  if (stat(diskPath.c_str(), &disk) != 0 || !S_ISBLK(disk.st_mode)) return kCannotLock;
  const std::string diskDir = SysfsDirOf(disk.st_rdev);
  std::vector<KernelPartition> partitions;
  if (diskDir.empty() || !OverlappingPartitions(diskDir, start, count, &partitions)) return kCannotLock;

  struct stat program {};
  const bool programKnown = stat(programPath.c_str(), &program) == 0;
  for (const KernelPartition& partition : partitions) {
    if (programKnown && program.st_dev == partition.Device) return kRunningFromPartition;
  }

  std::vector<UniqueFd> opened;
  for (const KernelPartition& partition : partitions) {
    UniqueFd fd(open(partition.Node.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC));
    if (!fd) return kCannotLock;
    opened.push_back(std::move(fd));
  }
  // What the whole disk's cache holds of the range may be older than what the partition's users wrote.
  if (UniqueFd whole(open(diskPath.c_str(), O_RDONLY | O_CLOEXEC)); whole) ForgetCachedSectors(whole.Get());
  for (UniqueFd& fd : opened) held->push_back(std::move(fd));
  return kOk;
}

void ForgetCachedSectors(int fd) {
  // Needs the right to administer the system; without it the kernel's own last-close flush remains.
  (void)ioctl(fd, BLKFLSBUF, 0);
}

}  // namespace sorvane::host
