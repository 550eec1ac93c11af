// The information record of a FAT volume: where it lies, its layout and how its clusters are used.
#include "engine/fat/fat_params.h"
#include "engine/api/result_codes.h"
#include "engine/api/volume_info.h"
#include "engine/base/le.h"
#include "engine/base/sector_access.h"
#include "engine/fat/fat_table.h"

int GetFatInfo(pi* p, FatInfo* info) {
  // LoadFat fills a local record whose FAT buffer goes back to the heap when the record ends.
  FatParms parms{};
  const int rc = LoadFat(p, &parms);
  if (rc == kOk) {
    *info = FatInfo{};
    const DiskInfo* disk = p->Disk;
    info->FirstSect = p->StartSect;
    // LastSect is inclusive; a partition of 0 sectors reports FirstSect as its last.
    info->LastSect = p->NumSects != 0 ? p->StartSect + (p->NumSects - 1) : p->StartSect;
    // Every sector has an address: both calls answer 0.
    (void)LbaToChs(info->FirstSect, disk, &info->FirstCyl, &info->FirstHead, &info->FirstSector);
    (void)LbaToChs(info->LastSect, disk, &info->LastCyl, &info->LastHead, &info->LastSector);
    info->TotalSects = p->NumSects;
    const FatEntryCounts counts = CountFatEntries(parms.Fat.get(), parms.HighestCluster);
    info->UsedClusters = counts.Used;
    info->FreeClusters = counts.Free;
    info->BadClusters = counts.Bad;
    info->TotalClusters = ClusterCount(parms);
    info->BytesPerSect = GetLe16(parms.Boot, fat_boot::kBytesPerSect);
    info->SectsPerCluster = GetU8(parms.Boot, fat_boot::kSectsPerCluster);
    info->NumFats = GetU8(parms.Boot, fat_boot::kNumFats);
    info->SectsPerFat = GetLe16(parms.Boot, fat_boot::kSectsPerFat);
    info->RootEntries = GetLe16(parms.Boot, fat_boot::kRootEntries);
    // This rounds down, while ParseFatBoot rounds up; a root whose entries do not fill its last
    // sector is reported one sector short, e.g. 500 entries give 31 here against 32 there.
    info->RootSects = static_cast<uint16_t>(info->RootEntries * 32u / info->BytesPerSect);
    info->FirstFatSect = GetLe16(parms.Boot, fat_boot::kReservedSects);
    info->FirstRootSect = parms.FirstRootSect;
    info->FirstDataSect = parms.FirstDataSect;
    info->Cylinders = disk->Cylinders;
    info->Heads = disk->Heads;
    info->SectsPerTrack = disk->SectsPerTrack;
    info->SysType = p->SysType;
  }
  // On failure info is left untouched and LoadFat's code is passed on.
  return rc;
}
