// The kernel's side of the HPFS benchmark: boots the Debian kernel under qemu with the volume, which the
// guest mounts read-only (check=strict), lists, stats and hashes whole, and prints the wall time of that
// boot, and of a boot with a volume of one file, whose difference is the mount and the listing.
// Usage: kernel_listing IMAGE START SECTORS SCRATCH-DIR
#include <chrono>
#include <cstdio>
#include <string>

#include "tests/hpfs_builder/disk.h"
#include "tests/kernel_oracle/kernel_oracle.h"

using namespace sorvane;

namespace {

double TimedBoot(const kernel_oracle::VolumeJob& job, size_t* entries) {
  const auto begin = std::chrono::steady_clock::now();
  const std::vector<kernel_oracle::VolumeResult> results = kernel_oracle::RunKernel({job});
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  if (results.empty() || !results[0].ok()) {
    std::fprintf(stderr, "the kernel did not list %s: %s\n", job.name.c_str(),
                 results.empty() ? "" : results[0].Describe().c_str());
    return -1;
  }
  *entries = results[0].manifest.entries.size();
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s IMAGE START SECTORS SCRATCH-DIR\n", argv[0]);
    return 2;
  }
  const std::string small = std::string(argv[4]) + "/small.img";
  hpfs_builder::VolumeDesign design;
  design.root = hpfs_builder::Dir("", {hpfs_builder::File("ONE", 1, 1)});
  hpfs_builder::BuildDisk(design, small, 63, true);
  size_t entries = 0;
  const double empty = TimedBoot({"small", small, 63, design.sectors, ""}, &entries);
  const double full = TimedBoot({"bench", argv[1], static_cast<uint32_t>(std::stoul(argv[2])),
                                 static_cast<uint32_t>(std::stoul(argv[3])), ""}, &entries);
  if (empty < 0 || full < 0) return 1;
  std::printf("kernel: %zu entries listed; boot with the volume %.2f s, with one file %.2f s, difference %.2f s\n",
              entries, full, empty, full - empty);
  return 0;
}
