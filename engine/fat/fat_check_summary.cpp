/*
 * Builds the text report of a finished disk check from its statistics and sends it out as a
 * CheckSummary notice. SummaryText assembles the report piece by piece through Add, a printf-style
 * appender. CheckDiskSummary is the entry point that passes the text on.
 */
#include <cstdarg>
#include <cstdio>
#include <string>

#include "engine/api/notices.h"
#include "engine/fat/fat_check.h"

namespace {

// Widens a count to the type the %llu conversions expect.
unsigned long long U(uint64_t v) { return static_cast<unsigned long long>(v); }

// Appends one formatted piece to text.
void Add(std::string* text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Add(std::string* text, const char* format, ...) {
  char piece[160];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(piece, sizeof piece, format, args);
  va_end(args);
  // A piece longer than the buffer is cut to the 159 characters vsnprintf wrote before its
  // terminator. A failed format (negative n) or an empty one appends nothing.
  if (n > 0) text->append(piece, static_cast<size_t>(n) < sizeof piece ? static_cast<size_t>(n) : sizeof piece - 1);
}

std::string SummaryText(int code, const FatCheckStats& s, const char* drive) {
  std::string text;
  const FatCheckErrors& errors = s.Errors;
  // A zero code with recorded errors still reports failure: the first listed code is shown as the
  // error number.
  if (code == 0 && errors.Count != 0) {
    code = errors.Codes[0];
    Add(&text, "\nMultiple errors discovered...\n");
  }
  if (code != 0) Add(&text, "\nError #%d\n", code);
  const uint64_t bps = s.BytesPerSect;
  const uint64_t bpc = s.BytesPerCluster;
  Add(&text, "\nCheckDisk finished checking drive '%s'...\n", drive != nullptr ? drive : "");
  // File bytes here are whole sectors of the files' sizes, not their exact sizes.
  Add(&text, "%10llu bytes in %llu files", U(s.FileSectors * bps), U(s.Files));
  if (s.HiddenFiles != 0) {
    Add(&text, " (%llu files hidden)\n", U(s.HiddenFiles));
  } else {
    Add(&text, "\n");
  }
  if (s.FilesWithLongNames != 0) {
    Add(&text, "%10llu files with VFAT long file names (%llu LFN entries)\n", U(s.FilesWithLongNames),
        U(s.LongNameEntries));
  }
  if (s.FilesWithEas != 0) Add(&text, "%10llu files with OS/2 EAs\n", U(s.FilesWithEas));
  Add(&text, "%10llu bytes in %llu directories\n", U(s.DirSectors * bps), U(s.Dirs));
  if (s.DirsWithEas != 0) Add(&text, "%10llu directories with HPFS EAs\n", U(s.DirsWithEas));
  const uint64_t taken = static_cast<uint64_t>(s.UsedClusters) + s.BadClusters;
  const uint64_t free = s.TotalClusters > taken ? s.TotalClusters - taken : 0;
  Add(&text, "%10llu bytes total disk space (%llu clusters)\n", U(s.TotalClusters * bpc), U(s.TotalClusters));
  Add(&text, "%10llu bytes used disk space (%llu clusters)\n", U(s.UsedClusters * bpc), U(s.UsedClusters));
  Add(&text, "%10llu bytes bad disk space (%llu clusters)\n", U(s.BadClusters * bpc), U(s.BadClusters));
  Add(&text, "%10llu bytes free disk space (%llu clusters)\n", U(free * bpc), U(free));
  Add(&text, "%10llu directory clusters, %llu directory sectors\n", U(s.DirClusters), U(s.DirSectors));
  Add(&text, "%10llu file clusters, %llu file sectors\n", U(s.FileClusters), U(s.FileSectors));
  const uint64_t slackSpace = s.FileClusters * bpc;
  const uint64_t fileSpace = s.FileSectors * bps;
  // Slack is cluster space less sector space, floored at 0. For example, 3 clusters of 4096 bytes
  // and 17 sectors of 512 bytes give 12288 - 8704 = 3584.
  Add(&text, "%10llu slack bytes in files\n", U(slackSpace > fileSpace ? slackSpace - fileSpace : 0));
  Add(&text, "%10llu bytes per sector, %llu sectors per cluster\n", U(bps), U(s.SectsPerCluster));
  return text;
}

}  // namespace

void CheckDiskSummary(int code, const FatCheckStats& stats, const char* drive) {
  sorvane::Notify(sorvane::Notice::CheckSummary, SummaryText(code, stats, drive));
}
