// Makes the HPFS benchmark's disk image with the test-only builder: one 1 GiB volume of 200 directories of
// 100 files each (20,000 files of 0 to 16 KiB, a quarter with long names, every eighth with owner, group
// and mode attributes), and a list of every file's data runs (byte offset and length in the image) for the
// plain reading of all data that the check is measured against.
// Usage: make_volume IMAGE RUNS-LIST
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "tests/hpfs_builder/disk.h"

using namespace sorvane::hpfs_builder;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s IMAGE RUNS-LIST\n", argv[0]);
    return 2;
  }
  constexpr uint32_t kStart = 63;
  VolumeDesign design;
  design.sectors = 2 * 1024 * 1024;
  design.label = "BENCH";
  std::mt19937 random(7);
  design.root = Dir("");
  for (int d = 0; d < 200; ++d) {
    Node dir = Dir(d % 3 != 0 ? "DIR" + std::to_string(1000 + d) : "Directory number " + std::to_string(d));
    for (int f = 0; f < 100; ++f) {
      const int n = d * 100 + f;
      const std::string name = f % 4 != 0 ? "F" + std::to_string(100000 + n) + ".DAT" : "A longer file name " + std::to_string(n) + ".data";
      Node file = File(name, random() % 16385, static_cast<uint32_t>(n));
      if (n % 8 == 0) file.eas = {UidEa(1000), GidEa(100), ModeEa(0100644)};
      dir.children.push_back(file);
    }
    design.root.children.push_back(dir);
  }
  const BuiltVolume built = BuildDisk(design, argv[1], kStart, true);
  std::ofstream runs(argv[2]);
  uint64_t bytes = 0;
  for (const auto& [path, node] : built.layout.nodes) {
    const ManifestEntry* entry = built.manifest.Find(path);
    if (entry == nullptr || entry->type != 'f') continue;
    uint64_t left = entry->size;
    for (const Run& r : node.runs) {
      const uint64_t length = left < uint64_t{r.count} * 512 ? left : uint64_t{r.count} * 512;
      runs << (uint64_t{kStart} + r.lsn) * 512 << " " << length << "\n";
      left -= length;
      bytes += length;
    }
  }
  std::printf("%u files, %u directories, %llu bytes of data\n", built.counts.files, built.counts.dirs,
              static_cast<unsigned long long>(bytes));
  return 0;
}
