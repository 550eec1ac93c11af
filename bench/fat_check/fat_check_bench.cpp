// Opens the engine on a disk image and checks its first FAT partition the way the check command does,
// printing the counts and the time the check took. The benchmark script times the whole run; the ui*
// functions come from the quiet set of the fuzz targets.
#include <chrono>
#include <cstdio>

#include "bench/first_fat_partition.h"
#include "engine/api/check_results.h"
#include "engine/api/engine.h"
#include "engine/fat/fat_check_info.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DISK-IMAGE\n", argv[0]);
    return 2;
  }
  pi* fat = OpenFirstFatPartition("fat_check_bench", argv[1]);
  if (fat == nullptr) return 1;
  FatCheckResult r{};
  const auto start = std::chrono::steady_clock::now();
  const int rc = GetFatCheckInfo(fat, &r);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("code %d: %u dirs, %u files, %u hidden, %llu bytes in files, %u/%u clusters used; check %.1f ms\n", rc,
              r.Dirs, r.Files, r.HiddenFiles, static_cast<unsigned long long>(r.BytesInFiles), r.ClustersUsed,
              r.ClustersTotal, ms);
  (void)enClose();  // the figures are printed; nothing is left to keep
  return rc == 0 ? 0 : 1;
}
