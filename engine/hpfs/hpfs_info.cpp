// The information record of an HPFS volume: where it lies, how its sectors are used, its state and dates,
// its directory band, spare dirblks and hot fixes.
#include "engine/hpfs/hpfs_space.h"
#include "engine/api/result_codes.h"
#include "engine/api/volume_info.h"
#include "engine/base/partition_name.h"
#include "engine/base/sector_access.h"
#include "engine/hpfs/hpfs_volume.h"

namespace {

// Status bits the front ends name.
enum : uint32_t {
  kStatusActive = 0x01,
  kStatusCorrupt = 0x04,
  kStatusHotFixes = 0x08,
  kStatusNotActive = 0x10,
};

}  // namespace

// Opens the volume and returns its error code with info untouched if that fails; otherwise info is
// reset and filled from the partition record, the super and spare blocks, and the disk's geometry.
int GetHpfsInfo(pi* p, HpfsInfo* info) {
  HpfsVolumeState volume;
  const int rc = OpenHpfsVolume(p, &volume);
  if (rc != kOk) return rc;
  *info = HpfsInfo{};
  const DiskInfo* disk = p->Disk;
  HpfsSuperBlock super = volume.SuperBlock();
  HpfsSpareBlock spare = volume.SpareBlock();
  info->FirstSect = p->StartSect;
  // With NumSects 0 the last sector is set to the first sector, so StartSect - 1 is never formed;
  // for example, StartSect 63 and NumSects 1000 give LastSect 1062.
  info->LastSect = p->NumSects != 0 ? p->StartSect + (p->NumSects - 1) : p->StartSect;
  // Every sector has an address: both calls answer 0.
  (void)LbaToChs(info->FirstSect, disk, &info->FirstCyl, &info->FirstHead, &info->FirstSector);
  (void)LbaToChs(info->LastSect, disk, &info->LastCyl, &info->LastHead, &info->LastSector);
  info->TotalSects = p->NumSects;
  info->VolumeSects = super.SectsOnVol();
  info->BadSects = super.BadSects();
  info->FreeSects = p->FreeSects;
  // Bad plus free is summed in 64 bits so it cannot wrap, and used is clamped to 0 when that sum
  // reaches the volume's size; for example, 1000 - (10 + 400) gives 590.
  const uint64_t taken = static_cast<uint64_t>(info->BadSects) + info->FreeSects;
  info->UsedSects = info->VolumeSects > taken ? static_cast<uint32_t>(info->VolumeSects - taken) : 0;
  const uint8_t flags = spare.Flags();
  // Exactly one of Active and NotActive is always set, chosen by the spare block's dirty flag; hot
  // fixes and corruption are added on top of it.
  info->Status = (flags & kSpareDirty) != 0 ? kStatusActive : kStatusNotActive;
  if ((flags & kSpareHotFixesActive) != 0) info->Status |= kStatusHotFixes;
  if ((flags & kSpareCorrupt) != 0) info->Status |= kStatusCorrupt;
  TimeToDateStamp(super.LastChkdsk(), &info->LastChkdsk);
  TimeToDateStamp(super.LastOptimize(), &info->LastOptimize);
  info->DirBandFirst = super.DirBandFirst();
  info->DirBandLast = super.DirBandLast();
  // The band is counted in dirblks of 4 sectors each, so a 2048-sector band gives 512.
  info->TotalDirblks = super.DirBandSects() / 4;
  info->FreeDirblks = CountFreeDirblks(volume);
  info->SpareDirblks = spare.SpareDirblks();
  // Used spare dirblks count only while the spare block says they are in use; otherwise the value
  // is 0.
  info->SpareDirblksUsed = spare.SpareDirblksInUse() ? spare.SpareDirblks() - spare.SpareDirblksFree() : 0;
  info->HotFixesUsed = spare.HotFixesUsed();
  info->HotFixesMax = spare.HotFixEntries();
  info->Cylinders = disk->Cylinders;
  info->Heads = disk->Heads;
  info->SectsPerTrack = disk->SectsPerTrack;
  info->Version = super.FunctionalVersion();
  return kOk;
}
