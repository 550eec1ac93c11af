// The check command's record of an HPFS volume, built from the check's statistics. Byte counts are 64-bit,
// so that volumes of 4 GiB and more show theirs too.
#include "engine/base/sector_bytes.h"
#include "engine/hpfs/hpfs_check.h"
#include "engine/hpfs/hpfs_check_info.h"

namespace {

// Every file and directory owns one fnode sector.
void FillHpfsCheckResult(const HpfsCheckStats& s, HpfsCheckResult* r) {
  *r = HpfsCheckResult{};
  // The multiplication is 64-bit, so byte counts of 4 GiB and more do not wrap.
  auto bytes = [](uint64_t sects) { return sects * kSectorBytes; };
  r->SectsInFiles = s.FileSects;
  r->SectsInDirs = s.DirblkSects;
  r->SectsInFnodes = s.Files + s.Dirs;
  const uint64_t reserved = static_cast<uint64_t>(s.SystemSects) + s.ReserveSects + s.EaSects + s.EaAllocSects +
                            s.AllocSects;
  // Used band sectors are subtracted because their dirblks are already in SectsInDirs; the result
  // is clamped at 0.
  r->SectsReserved = reserved > s.UsedBandSects ? static_cast<uint32_t>(reserved - s.UsedBandSects) : 0;
  r->SectsUsed = r->SectsInFiles + r->SectsInDirs + r->SectsInFnodes + r->SectsReserved;
  r->SectsFree = s.FreeSects;
  r->SectsBad = s.BadSects;
  r->SectsTotal = s.TotalSects;
  r->BytesInFiles = s.FileBytes;
  // Slack is the data-run bytes beyond the files' sizes, or 0 when the sizes exceed them.
  r->BytesSlack = bytes(s.FileSects) > s.FileBytes ? bytes(s.FileSects) - s.FileBytes : 0;
  r->BytesInDirs = bytes(r->SectsInDirs);
  r->BytesInFnodes = bytes(r->SectsInFnodes);
  r->BytesReserved = bytes(r->SectsReserved);
  r->BytesUsed = bytes(r->SectsUsed);
  r->BytesFree = bytes(r->SectsFree);
  r->BytesBad = bytes(r->SectsBad);
  r->BytesTotal = bytes(r->SectsTotal);
  r->Files = s.Files;
  r->Dirs = s.Dirs;
  r->BytesInEas = bytes(s.EaSects);
  r->FilesAndDirs = s.Files + s.Dirs;
  r->SectsInEas = s.EaSects;
}

}  // namespace

int GetHpfsCheckInfo(pi* p, HpfsCheckResult* result) {
  HpfsVolumeState volume;
  HpfsCheckStats stats{};
  const int rc = CheckHpfsVolume(p, &volume, &stats);
  // The record is filled even when the check fails, from whatever the check had counted by then.
  if (result != nullptr) FillHpfsCheckResult(stats, result);
  return rc;
}
