/*
 * Works out what each partition of a disk holds and which commands it offers. CompleteDisk runs
 * ClassifyPartition over the disk's list in order. Each partition takes a kind from its type byte.
 * FAT and HPFS partitions then have their first sector read into the shared table buffer, which
 * yields the label, serial number, sector size and, when asked, usage. Once every partition is
 * classified, the first extended partition met gets its EPBR record, and then the list is dumped.
 * The first nonzero code stops the walk.
 */
#include "engine/ops/partition_classify.h"

#include <cstring>

#include "engine/api/result_codes.h"
#include "engine/base/diagnostics.h"
#include "engine/base/le.h"
#include "engine/base/library_state.h"
#include "engine/base/sector_access.h"
#include "engine/base/sector_bytes.h"
#include "engine/fat/fat_params.h"
#include "engine/ops/partition_usage.h"
#include "engine/table/allowed_ops.h"
#include "engine/table/partition_list.h"
#include "engine/table/table_check.h"
#include "engine/table/table_entry.h"

namespace {

// Copies an 11-byte label field, cutting the final run of blanks.
void CopyLabel(char* target, const uint8_t* field) {
  std::memset(target, 0, 16);
  std::memcpy(target, field, 11);
  // Cuts blanks and NULs from the end only: "DATA       " becomes "DATA". Inner blanks stay. The
  // target must hold 16 bytes, so the label always ends in a NUL.
  for (int i = 10; i >= 0 && (target[i] == ' ' || target[i] == '\0'); --i) target[i] = '\0';
}

}  // namespace

int ClassifyPartition(pi* p, bool usage) {
  p->Flags |= kPiClassified;
  // Free space is only flagged; its kind and ops stay as they were.
  if (p->FsKind == kKindFree) return kOk;
  switch (p->SysType) {
    case 0x01: case 0x04: case 0x06: case 0x11: case 0x14: case 0x16: p->FsKind = kKindFat; break;
    case 0x03: case 0xFF: p->FsKind = kKindXenix; break;
    case 0x17: p->FsKind = kKindHpfs; break;
    // Only a 0x05 entry whose TableSect is 0 counts as the extended partition; any other becomes
    // an EPBR link.
    case 0x05: p->FsKind = p->TableSect != 0 ? kKindEpbr : kKindExtended; break;
    // Types not listed keep their type byte as their kind and are left at the check below.
    default: p->FsKind = p->SysType; break;
  }
  if (p->FsKind == kKindExtended) {
    // When a disk lists several, the first one seen is the one CompleteDisk gives an EPBR record.
    if (p->Disk->ExtendedPi == nullptr) p->Disk->ExtendedPi = p;
    return SetAllowedOps(p);
  }
  if (p->FsKind != kKindFat && p->FsKind != kKindHpfs) return kOk;

  uint8_t* buffer = TableBuffer();
  if (int rc = ReadDiskSectors(p->Disk, p->StartSect, buffer, 1)) {
    // An unreadable first sector marks this partition only; the rest of the disk still lists.
    DebugPrint("ClassifyPartition: boot sector of partition at %lu unreadable: %d\n",
               static_cast<unsigned long>(p->StartSect), rc);
    p->Flags |= kPiCheckFailed;
    return SetAllowedOps(p);
  }
  // A FAT volume whose boot sector lost its signature is still a FAT volume: other systems read it, and
  // taking it for unformatted would move and resize it as if it held nothing.
  if (!HasBootSignature(buffer) && !(p->FsKind == kKindFat && HoldsFatParameterBlock(buffer))) {
    p->Flags |= kPiUnformatted;
    p->UsedSects = 0;
    p->FreeSects = p->NumSects;
    return SetAllowedOps(p);
  }
  // An NTFS volume leaves both total-sector fields at 0. It takes no label, usage or allowed ops
  // here.
  if (std::memcmp(buffer + 3, "NTFS    ", 8) == 0 && GetLe16(buffer, 19) == 0 && GetLe32(buffer, 32) == 0) {
    p->FsKind = kKindNtfs;
    return kOk;
  }
  p->SerialNum = GetLe32(buffer, 39);
  CopyLabel(p->Label, buffer + 43);
  if (p->FsKind == kKindFat) {
    p->SectSize = GetLe16(buffer, 11);
    bool supported = p->SectSize == 512 || p->SectSize == 1024 || p->SectSize == 2048 || p->SectSize == 4096;
    // Factor in engine sectors: 2048-byte sectors give 4. An unsupported size gets factor 0 and
    // skips usage and allowed ops.
    p->FsSectFactor = supported ? static_cast<uint16_t>(p->SectSize / kSectorBytes) : 0;
    if (!supported) return kOk;
  }
  // A failed usage read only marks the partition; the ops are still set and their code answered.
  if (usage && GetPartitionUsage(p) != kOk) p->Flags |= kPiCheckFailed;
  return SetAllowedOps(p);
}

namespace {

[[nodiscard]] int CompleteDisk(DiskInfo* disk, TableScanState* scan, bool usage) {
  for (pi* p = disk->FirstPi; p != nullptr; p = p->Next) {
    if (int rc = ClassifyPartition(p, usage)) return rc;
  }
  if (disk->ExtendedPi != nullptr) {
    if (int rc = NewEpbrPi(disk->ExtendedPi, true)) return rc;
  }
  return DumpPartitionInfo(disk, scan);
}

}  // namespace

int ClassifyDisk(DiskInfo* disk, TableScanState* scan) { return CompleteDisk(disk, scan, true); }

int ClassifyWithoutUsage(DiskInfo* disk, TableScanState* scan) { return CompleteDisk(disk, scan, false); }
