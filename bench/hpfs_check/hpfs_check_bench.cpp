// Opens the engine on a disk image and checks its first HPFS partition the way the check command does,
// printing the counts and the time the check took, the requests it made of the disk and those of one
// ascending sweep over the sectors it read (its floor). The benchmark script times the whole run; the ui*
// functions come from the quiet set of the fuzz targets.
#include <chrono>
#include <cstdio>

#include "bench/counting_disk.h"
#include "bench/first_fat_partition.h"
#include "engine/api/check_results.h"
#include "engine/api/engine.h"
#include "engine/hpfs/hpfs_check_info.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DISK-IMAGE\n", argv[0]);
    return 2;
  }
  // The builder's table is not on the cylinder grid: the engine takes it as it is.
  CountingDisk*& disk = InstallCountingDisk();
  pi* hpfs = OpenFirstPartition("hpfs_check_bench", argv[1], kKindHpfs, "/IPE");
  if (hpfs == nullptr) return 1;
  disk->Start();
  HpfsCheckResult r{};
  const auto start = std::chrono::steady_clock::now();
  const int rc = GetHpfsCheckInfo(hpfs, &r);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("code %d: %u dirs, %u files, %llu bytes in files, %u of %u sectors used; check %.1f ms\n", rc, r.Dirs,
              r.Files, static_cast<unsigned long long>(r.BytesInFiles), r.SectsUsed, r.SectsTotal, ms);
  PrintCounts("the check", disk->Counts());
  PrintCounts("one sweep over the sectors it read", disk->Sweep());
  (void)enClose();  // the figures are printed; nothing is left to keep
  return rc == 0 ? 0 : 1;
}
