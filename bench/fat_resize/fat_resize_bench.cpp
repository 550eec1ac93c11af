// Opens the engine on a disk image and resizes its first FAT partition to the given size in sectors, the
// way the resize command does (limits, cylinder grid, then the resize). Prints the code, the size taken
// and the time of the resize itself; the benchmark script times the whole run. The ui* functions come from
// the quiet set of the fuzz targets.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench/first_fat_partition.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DISK-IMAGE NEW-SIZE-IN-SECTORS\n", argv[0]);
    return 2;
  }
  pi* fat = OpenFirstFatPartition("fat_resize_bench", argv[1]);
  if (fat == nullptr) return 1;
  const unsigned long from = fat->NumSects;
  const auto start = std::chrono::steady_clock::now();
  const int rc = enResize(fat, static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)));
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("code %d: %lu -> %lu sectors in %.2f s\n", rc, from, static_cast<unsigned long>(fat->NumSects), s);
  (void)enClose();  // the figures are printed; nothing is left to keep
  return rc == 0 ? 0 : 1;
}
