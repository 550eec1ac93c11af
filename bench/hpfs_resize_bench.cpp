// Opens the engine on a disk image and resizes its first HPFS partition to the given size the way the Resize
// command does once the size is chosen (a grow or a shrink), printing the result, the time it took and the
// requests it made of the disk. The benchmark scripts time the whole run; the ui* functions come from the
// quiet set of the fuzz targets.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench/counting_disk.h"
#include "bench/first_fat_partition.h"
#include "engine/api/engine.h"
#include "engine/hpfs/hpfs_resize.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DISK-IMAGE NEW-SECTORS\n", argv[0]);
    return 2;
  }
  // The builder's table is not on the cylinder grid: the engine takes it as it is.
  CountingDisk*& disk = InstallCountingDisk();
  pi* hpfs = OpenFirstPartition("hpfs_resize_bench", argv[1], kKindHpfs, "/IPE");
  if (hpfs == nullptr) return 1;
  disk->Start();
  const uint32_t from = hpfs->NumSects;
  const uint32_t to = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
  const auto start = std::chrono::steady_clock::now();
  const int rc = ResizeHpfs(hpfs, to);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("code %d: %u to %u sectors; resize %.1f ms\n", rc, from, to, ms);
  PrintCounts("the resize", disk->Counts());
  (void)enClose();  // the figures are printed; nothing is left to keep
  return rc == 0 ? 0 : 1;
}
