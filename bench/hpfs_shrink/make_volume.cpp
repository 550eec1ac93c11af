// Makes the HPFS shrink benchmark's disk image with the test-only builder: one 2 GiB volume about 40 %
// full, of 100 directories of 100 files each (up to 128 KiB) below 1.2 GiB and, past it, large files, a
// directory whose dirblks lie outside the band and files with attributes: what a shrink to 1.2 GiB must move.
// Prints the sectors that lie past the new end (the data a shrink moves) for the floor it is measured
// against.
// Usage: make_volume IMAGE NEW-SECTORS
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "tests/hpfs_builder/disk.h"

using namespace sorvane::hpfs_builder;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s IMAGE NEW-SECTORS\n", argv[0]);
    return 2;
  }
  constexpr uint32_t kStart = 63;
  const uint32_t newSize = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
  VolumeDesign design;
  design.sectors = 4 * 1024 * 1024;
  design.label = "SHRINK";
  std::mt19937 random(11);
  design.root = Dir("");
  for (int d = 0; d < 100; ++d) {
    Node dir = Dir("DIR" + std::to_string(1000 + d));
    for (int f = 0; f < 100; ++f) {
      const int n = d * 100 + f;
      dir.children.push_back(File("F" + std::to_string(100000 + n) + ".DAT", random() % 131073, static_cast<uint32_t>(n)));
    }
    design.root.children.push_back(dir);
  }
  // Past the new end: 20 files of 12 MiB, some in several runs, and a directory of 2,000 small files whose
  // dirblks lie outside the band.
  for (int i = 0; i < 20; ++i) {
    Node big = File("BIG" + std::to_string(i) + ".BIN", 12ull << 20, 50000 + i, 1 + i % 4);
    big.placeAt = newSize + 64 + static_cast<uint32_t>(i) * 26000;
    design.root.children.push_back(big);
  }
  Node high = Dir("HIGH");
  for (int f = 0; f < 2000; ++f) {
    Node file = File("H" + std::to_string(10000 + f) + ".TXT", random() % 4097, 60000 + f);
    if (f % 8 == 0) file.eas = {UidEa(1000), GidEa(100), ModeEa(0100644)};
    high.children.push_back(file);
  }
  high.dirblksOutsideBand = true;
  high.placeAt = newSize + 600000;
  design.root.children.push_back(high);

  const BuiltVolume built = BuildDisk(design, argv[1], kStart, true);
  uint64_t past = 0;
  for (const auto& [path, node] : built.layout.nodes) {
    for (const Run& r : node.runs) {
      for (uint32_t s = 0; s < r.count; ++s) past += r.lsn + s >= newSize ? 1 : 0;
    }
    for (const Run& r : node.eaRuns) {
      for (uint32_t s = 0; s < r.count; ++s) past += r.lsn + s >= newSize ? 1 : 0;
    }
    past += node.fnode >= newSize ? 1 : 0;
    for (uint32_t d : node.dirblks) past += d >= newSize ? 4 : 0;
  }
  std::printf("%u files, %u directories, %u sectors used of %u; %llu sectors past sector %u\n", built.counts.files,
              built.counts.dirs, design.sectors - built.counts.freeSects, design.sectors,
              static_cast<unsigned long long>(past), newSize);
  return 0;
}
