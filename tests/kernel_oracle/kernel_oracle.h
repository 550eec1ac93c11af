// The Linux kernel as the outside reader of HPFS volumes: one boot of the Debian kernel under qemu
// (software emulation) mounts each volume with check=strict, lists, stats and hashes every file, and
// reports what the kernel logged. A volume may first be aged by a read-write pass (aging_plan.h).
// Needs the "kernel_oracle" CTest fixture, which prepares the kernel and initramfs in the build tree.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/hpfs_builder/manifest.h"

namespace sorvane::kernel_oracle {

struct VolumeJob {
  std::string name;    // letters, digits, '-' and '_'
  std::string image;
  uint32_t start = 0;  // the volume's first sector in the image
  uint32_t sectors = 0;
  std::string plan;    // an aging plan to carry out first (read-write); empty: read only
};

struct VolumeResult {
  std::string name;
  bool listed = false;                       // mounted and listed without an error
  hpfs_builder::Manifest manifest;
  std::vector<std::string> problems;         // errors of mount, listing and aging; HPFS lines of the kernel log
  std::map<std::string, uint64_t> filled;    // sizes that `fill` reached, by path
  std::string log;                           // the whole output for this volume

  bool ok() const { return listed && problems.empty(); }
  std::string Describe() const;
};

// One boot for all the jobs (at most 24). A boot that does not end in time, or a job that left no
// result, gives a result with a problem; nothing throws.
std::vector<VolumeResult> RunKernel(const std::vector<VolumeJob>& jobs);

// How the kernel's reading of a volume differs from the tree it should hold, free-space figures aside; ""
// when it does not: a volume not read cleanly, every file or directory that differs, and a size other
// than sectors (unless 0).
std::string ReadingDifferences(const VolumeResult& result, const hpfs_builder::Manifest& expected,
                               uint32_t sectors = 0);

// The mount options the oracle uses, so that expected manifests agree.
constexpr const char* kReadOnlyOptions = "ro,check=strict,uid=0,gid=0,umask=022";

}  // namespace sorvane::kernel_oracle
