// The check command's record, built from the check's statistics.
#include "engine/fat/fat_check_info.h"
#include "engine/fat/fat_check.h"
#include "engine/fat/fat_params.h"

namespace {

// Starts from a zeroed record, so fields not set here read 0. Free clusters are the total less
// used and bad, floored at 0: with 1000 total, 900 used and 20 bad, free is 80.
void FillFatCheckResult(const FatCheckStats& s, FatCheckResult* r) {
  *r = FatCheckResult{};
  const uint64_t bpc = s.BytesPerCluster;
  const uint64_t fileSpace = s.FileClusters * bpc;
  const uint64_t taken = static_cast<uint64_t>(s.UsedClusters) + s.BadClusters;
  const uint64_t free = s.TotalClusters > taken ? s.TotalClusters - taken : 0;
  r->BytesInFiles = s.FileBytes;
  r->BytesInDirs = s.DirClusters * bpc;
  // Slack is the cluster space of files beyond their byte sizes. It is floored at 0.
  r->BytesSlack = fileSpace > s.FileBytes ? fileSpace - s.FileBytes : 0;
  r->BytesUsed = s.UsedClusters * bpc;
  r->BytesFree = free * bpc;
  r->BytesBad = s.BadClusters * bpc;
  r->BytesTotal = s.TotalClusters * bpc;
  r->ClustersUsed = static_cast<uint16_t>(s.UsedClusters);
  r->ClustersFree = static_cast<uint16_t>(free);
  r->ClustersBad = static_cast<uint16_t>(s.BadClusters);
  r->ClustersTotal = static_cast<uint16_t>(s.TotalClusters);
  r->Files = s.Files;
  r->HiddenFiles = s.HiddenFiles;
  r->Dirs = s.Dirs;
  r->HiddenDirs = 0;
  r->BytesInEas = s.EaFileBytes;
  r->FilesWithEas = s.FilesWithEas;
  r->DirsWithEas = s.DirsWithEas;
  // Each long-name piece occupies one 32-byte directory entry.
  r->BytesInLongNames = static_cast<uint64_t>(s.LongNameEntries) * 32;
  r->FilesWithLongNames = s.FilesWithLongNames;
  r->DirsWithLongNames = 0;
}

}  // namespace

int GetFatCheckInfo(pi* p, FatCheckResult* result) {
  FatParms parms{};
  FatCheckStats stats{};
  // The record is filled even when the check fails, so it shows what was counted before rc arose.
  const int rc = CheckDisk(p, &parms, &stats, kCheckCommandFlags);
  FillFatCheckResult(stats, result);
  return rc;
}
