// Opens the engine on a disk image and moves its first FAT partition to the given start sector the way
// the move command does, printing where it went, how many bytes the volume uses and how long the move
// took. The benchmark script times the whole run; the ui* functions come from the quiet set of the fuzz
// targets.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench/first_fat_partition.h"
#include "engine/api/engine.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DISK-IMAGE NEW-START\n", argv[0]);
    return 2;
  }
  pi* fat = OpenFirstFatPartition("move_bench", argv[1]);
  if (fat == nullptr) return 1;
  const unsigned long from = fat->StartSect;
  const unsigned long long used = static_cast<unsigned long long>(fat->UsedSects) * 512;
  const auto start = std::chrono::steady_clock::now();
  const int rc = enMove(fat, static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)));
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("code %d: from %lu to %lu, %llu bytes used; move %.3f s\n", rc, from,
              static_cast<unsigned long>(fat->StartSect), used, s);
  (void)enClose();  // the figures are printed; nothing is left to keep
  return rc == 0 ? 0 : 1;
}
