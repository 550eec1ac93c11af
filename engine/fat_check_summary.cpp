/*
 * Prints the closing report of a disk check from its statistics. It reports the error code first.
 * It then lists the byte and count totals for files and directories, the total, used, bad and free
 * space in bytes and clusters, and the slack bytes left in file clusters. Bytes are counted per
 * sector for files and directories and per cluster for disk space.
 */
#include <cstdio>

#include "engine/fat_check.h"

namespace {
unsigned long long U(uint64_t v) { return static_cast<unsigned long long>(v); }
}  // namespace

void CheckDiskSummary(int code, const FatCheckStats& s, const char* drive) {
  const FatCheckErrors& errors = CheckErrorList();
  // A check that itself succeeded but listed errors reports the first listed code.
  if (code == 0 && errors.Count != 0) {
    code = errors.Codes[0];
    std::printf("\nMultiple errors discovered...\n");
  }
  if (code != 0) std::printf("\nError #%d\n", code);
  // Widened to 64 bits so the byte products cannot wrap, e.g. 9,000,000 sectors × 512 =
  // 4,608,000,000.
  const uint64_t bps = s.BytesPerSect;
  const uint64_t bpc = s.BytesPerCluster;
  std::printf("\nCheckDisk finished checking drive '%s'...\n", drive != nullptr ? drive : "");
  std::printf("%10llu bytes in %llu files", U(s.FileSectors * bps), U(s.Files));
  if (s.HiddenFiles != 0) {
    std::printf(" (%llu files hidden)\n", U(s.HiddenFiles));
  } else {
    std::printf("\n");
  }
  if (s.FilesWithLongNames != 0) {
    std::printf("%10llu files with VFAT long file names (%llu LFN entries)\n", U(s.FilesWithLongNames),
                U(s.LongNameEntries));
  }
  if (s.FilesWithEas != 0) std::printf("%10llu files with OS/2 EAs\n", U(s.FilesWithEas));
  std::printf("%10llu bytes in %llu directories\n", U(s.DirSectors * bps), U(s.Dirs));
  if (s.DirsWithEas != 0) std::printf("%10llu directories with HPFS EAs\n", U(s.DirsWithEas));
  const uint64_t taken = static_cast<uint64_t>(s.UsedClusters) + s.BadClusters;
  // Clamped at zero when used plus bad exceed the total, e.g. 1000 total, 600 used, 10 bad gives
  // 390.
  const uint64_t free = s.TotalClusters > taken ? s.TotalClusters - taken : 0;
  std::printf("%10llu bytes total disk space (%llu clusters)\n", U(s.TotalClusters * bpc), U(s.TotalClusters));
  std::printf("%10llu bytes used disk space (%llu clusters)\n", U(s.UsedClusters * bpc), U(s.UsedClusters));
  std::printf("%10llu bytes bad disk space (%llu clusters)\n", U(s.BadClusters * bpc), U(s.BadClusters));
  std::printf("%10llu bytes free disk space (%llu clusters)\n", U(free * bpc), U(free));
  std::printf("%10llu directory clusters, %llu directory sectors\n", U(s.DirClusters), U(s.DirSectors));
  std::printf("%10llu file clusters, %llu file sectors\n", U(s.FileClusters), U(s.FileSectors));
  const uint64_t slackSpace = s.FileClusters * bpc;
  const uint64_t fileSpace = s.FileSectors * bps;
  // E.g. 3 clusters of 2048 bytes (6144) holding 10 sectors of 512 bytes (5120) gives 1024 slack
  // bytes.
  std::printf("%10llu slack bytes in files\n", U(slackSpace > fileSpace ? slackSpace - fileSpace : 0));
  std::printf("%10llu bytes per sector, %llu sectors per cluster\n", U(bps), U(s.SectsPerCluster));
  std::fflush(stdout);
}
