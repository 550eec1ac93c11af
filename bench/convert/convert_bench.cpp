// Opens the engine on a disk image and converts its first FAT partition to HPFS, the way the Convert
// command does. Prints the code and the time of the conversion itself; the benchmark script times the
// whole run and its peak memory. The ui* functions come from the quiet set of the fuzz targets.
#include <chrono>
#include <cstdio>

#include "bench/first_fat_partition.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DISK-IMAGE\n", argv[0]);
    return 2;
  }
  pi* fat = OpenFirstFatPartition("convert_bench", argv[1]);
  if (fat == nullptr) return 1;
  ConvertOptions options{7, 2};
  const auto start = std::chrono::steady_clock::now();
  const int rc = enConvert(fat, &options);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("code %d: converted in %.2f s\n", rc, s);
  (void)enClose();  // the figures are printed; nothing is left to keep
  return rc == 0 ? 0 : 1;
}
