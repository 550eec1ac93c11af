#include "engine/disk_scan.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/chain_cut.h"
#include "engine/diagnostics.h"
#include "engine/fat_params.h"
#include "engine/heap.h"
#include "engine/hpfs_resize.h"
#include "engine/le.h"
#include "engine/library.h"
#include "engine/listed_tables.h"
#include "engine/notices.h"
#include "engine/partition_list.h"
#include "engine/partition_usage.h"
#include "engine/platform.h"
#include "engine/result_codes.h"
#include "engine/sector_access.h"
#include "engine/table_check.h"
#include "engine/table_entry.h"

namespace {

// An entry kept aside: the table buffer serves the reads that follow it.
using EntryCopy = uint8_t[kTableEntryBytes];

// Copies an 11-byte label field, cutting the final run of blanks.
void CopyLabel(char* target, const uint8_t* field) {
  std::memset(target, 0, 16);
  std::memcpy(target, field, 11);
  for (int i = 10; i >= 0 && (target[i] == ' ' || target[i] == '\0'); --i) target[i] = '\0';
}

void LogDiskHeader(const DiskInfo* d, int n) {
  DebugPrint("\n----Disk %d has %lu Cylinders, %lu Heads, %lu Sectors/Track\n", n,
             static_cast<unsigned long>(d->Cylinders), static_cast<unsigned long>(d->Heads),
             static_cast<unsigned long>(d->SectsPerTrack));
  DebugPrint("================ Partition Table ====================\n");
  DebugPrint("     -----Begin----    ------End-----   Start     Num\n");
  DebugPrint("Boot  Cyl Head Sect FS  Cyl Head Sect    Sect   Sects\n");
  DebugPrint("---- ---- ---- ---- -- ---- ---- ---- ------- -------\n");
}

// A second extended entry in one table is an error; with IPE it is kept as an ordinary record.
int NoteLink(pi* entryPi, pi** link, TableScanState* scan) {
  if (entryPi->SysType != kExtendedType) return kOk;
  if (*link != nullptr) {
    scan->NoteFault("the table at sector " + std::to_string(entryPi->TableSect) + " holds a second extended entry");
    return IgnoreTableErrors() ? kOk : kTableBad;
  }
  *link = entryPi;
  return kOk;
}

// A chain that cannot be followed further is a table error; with IPE everything of the extended partition
// from `from` on is held as unknown, so that nothing takes it for free space.
int CutChain(pi* extended, uint64_t from, const std::string& why, TableScanState* scan) {
  scan->NoteFault("the chain of extended boot records cannot be followed: " + why);
  if (!IgnoreTableErrors()) return kTableBad;
  return CutEpbrChain(extended, from);
}

// Reads the chain of extended boot records. Each next record must lie inside the extended partition and be
// one not read before, so that a damaged chain always ends. A chain may go back and forth (partitioning
// tools link a logical partition made in a gap at the chain's end); the disk is then marked, since the
// table edits follow the list's order.
int WalkEpbrChain(DiskInfo* disk, int n, pi* extended, TableScanState* scan) {
  uint8_t* buffer = TableBuffer();
  const uint64_t extStart = extended->StartSect;
  const uint64_t extEnd = PiEnd(*extended);
  std::vector<uint64_t> read;
  uint64_t described = extStart;  // the end of what the records read so far describe
  pi* link = extended;
  for (int links = 0; link != nullptr; ++links) {
    const uint64_t sector = link->StartSect;
    const bool first = links == 0;
    const bool again = std::find(read.begin(), read.end(), sector) != read.end();
    if (links >= kMaxEpbrLinks || sector < extStart || sector >= extEnd || again) {
      DebugPrint("EPBR chain link to %lu is outside the extended partition or to an EPBR read before\n",
                 static_cast<unsigned long>(sector));
      const std::string why = "the link to sector " + std::to_string(sector) +
                              (again ? " leads back to a record read before" : " leads outside the extended partition");
      if (!first) {
        RemovePiFromList(disk, link);
        kvFreeMemory(&link);
      }
      return CutChain(extended, described, why, scan);
    }
    if (!read.empty() && sector < read.back()) disk->Flags |= kDiskChainOutOfOrder;
    read.push_back(sector);
    // Where the platform cannot reach past cylinder 1023 the chain ends there without an error; what lies
    // behind is held as unknown, so that nothing takes it for free space.
    if (sorvane::ActivePlatform().Rules().ChainEndsPastCylinder1023 && sector >= disk->Cyl1024Sect) {
      DebugPrint("EPBR chain ends at %lu: past cylinder 1023\n", static_cast<unsigned long>(sector));
      return CutEpbrChain(extended, sector);
    }
    if (ReadDiskSectors(disk, static_cast<uint32_t>(sector), buffer, 1) != kOk || !HasBootSignature(buffer)) {
      DebugPrint("EPBR at %lu cannot be read or has no signature\n", static_cast<unsigned long>(sector));
      return CutChain(extended, sector,
                      "the record at sector " + std::to_string(sector) + " cannot be read or has no signature", scan);
    }
    ListedTablesOf(n).Note(static_cast<uint32_t>(sector), buffer);
    scan->EpbrStart = static_cast<uint32_t>(sector);
    described = std::max(described, sector + 1);
    link = nullptr;
    EntryCopy entries[kTableSlots];
    std::memcpy(entries, buffer + kFirstTableEntry, sizeof entries);
    for (uint8_t slot = 0; slot < kTableSlots; ++slot) {
      if (TableEntryView(entries[slot]).Type() == 0) continue;
      pi* entryPi = nullptr;
      if (int rc = InitPi(entries[slot], n, static_cast<uint32_t>(sector), slot, scan, &entryPi)) return rc;
      if (int rc = NoteLink(entryPi, &link, scan)) return rc;
      if (entryPi->SysType != 5) described = std::max(described, PiEnd(*entryPi));
    }
  }
  return kOk;
}

void LeaveOut(const DiskInfo* disk, const char* why) {
  sorvane::Notify(sorvane::Notice::DiskProblem, DiskName(disk) + ": " + why);
}

// A disk whose table the checks refuse: the user learns what is wrong, not only the code.
int Refuse(const DiskInfo* disk, int code, const TableScanState& scan) {
  if (!scan.Fault.empty()) {
    sorvane::Notify(sorvane::Notice::DiskProblem,
                    DiskName(disk) + ": " + scan.Fault + "; /IPE lists the disk as it is");
  }
  return code;
}

int ScanOneDisk(DiskInfo* disk, int n, TableScanState* scan) {
  uint8_t* buffer = TableBuffer();
  EntryCopy entries[kTableSlots];
  std::memcpy(entries, buffer + kFirstTableEntry, sizeof entries);
  pi* link = nullptr;
  for (uint8_t slot = 0; slot < kTableSlots; ++slot) {
    if (TableEntryView(entries[slot]).Sectors() == 0) continue;
    pi* entryPi = nullptr;
    if (int rc = InitPi(entries[slot], n, 0, slot, scan, &entryPi)) return rc;
    if (int rc = NoteLink(entryPi, &link, scan)) return rc;
  }
  if (link != nullptr) return WalkEpbrChain(disk, n, link, scan);
  return kOk;
}

}  // namespace

int ScanDisks() {
  DiskInfo* disks = DiskArray();
  DiskInfo* previous = nullptr;
  bool chainBroken = false;
  SetFirstDisk(nullptr);
  TableScanState scan;
  for (int n = 0; n < kMaxDisks; ++n) {
    DiskInfo* disk = &disks[n];
    *disk = DiskInfo{};
    ListedTablesOf(n).Clear();
    int rc = OpenDiskHandle(n, disk);
    if (rc == sorvane::kNoSuchDisk) break;
    if (rc != kOk) {
      if (n == 0) return rc;
      chainBroken = true;  // the layer named this disk; the ones after it are named below
      continue;
    }
    LogDiskHeader(disk, n);
    disk->DiskNum = static_cast<uint16_t>(n);
    disk->Cyl1024Sect = static_cast<uint32_t>(disk->Heads) * disk->SectsPerTrack * 1024u;
    disk->LimitSect = sorvane::ActivePlatform().Rules().EndBeforeCylinder1024 ? disk->Cyl1024Sect : kNoLimit;

    uint8_t* buffer = TableBuffer();
    // A disk smaller than one cylinder holds no partition: it counts as one whose MBR cannot be read. The
    // disks are numbered without gaps, so such a disk ends the chain and the disks after it are left out
    // too; the user learns which.
    if (chainBroken) {
      LeaveOut(disk, "not used: a disk named before it is left out");
      continue;
    }
    if (disk->Cylinders == 0 || ReadDiskSectors(disk, 0, buffer, 1) != kOk) {
      DebugPrint("Disk %d: the MBR cannot be read\n", n);
      LeaveOut(disk, disk->Cylinders == 0 ? "not used: smaller than one cylinder"
                                          : "not used: its partition table cannot be read");
      chainBroken = true;
      continue;
    }
    ListedTablesOf(n).Note(0, buffer);
    if (previous != nullptr) previous->Next = disk; else SetFirstDisk(disk);
    previous = disk;

    if (!HasBootSignature(buffer)) {
      uint64_t total = DiskTotalSects(*disk);
      if (int rc2 = NewFreePi(0, total > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(total), disk, 0, true)) {
        return rc2;
      }
      disk->Flags |= kDiskFreePisExist;
      continue;
    }
    if (int rc2 = ScanOneDisk(disk, n, &scan)) return Refuse(disk, rc2, scan);
    if (int rc2 = ClassifyDisk(n, &scan)) return Refuse(disk, rc2, scan);
    if (int rc2 = ComputeFreeSpace(disk)) return rc2;
  }
  assign_drive_letters();
  return kOk;
}

int InitPi(const uint8_t* entry, int n, uint32_t tableSect, uint8_t slot, TableScanState* scan, pi** out) {
  DiskInfo* disk = &DiskArray()[n];
  pi* p = nullptr;
  if (int rc = AllocPi(disk, &p)) return rc;
  const TableEntryView e(entry);
  if (e.IsActive()) p->Flags |= kPiActive;
  const uint8_t type = e.Type();
  const uint32_t relStart = e.RelativeStart();
  uint64_t start = relStart;
  if (tableSect != 0) {
    p->Flags |= kPiLogical;
    if (scan->ExtendedStart == 0) DebugPrint("ERROR: InitPi() ulExtendStartSect used before set!\n");
    start += type == kExtendedType ? scan->ExtendedStart : tableSect;
  } else if (type == kExtendedType) {
    scan->ExtendedStart = relStart;
  }
  // A start past sector 2^32 - 1 cannot exist; it is kept at the last sector so the checks refuse it.
  p->StartSect = start > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(start);
  p->NumSects = p->UsedSects = p->MaxSects = e.Sectors();
  p->FreeSects = 0;
  p->FileCount = 1;
  p->TableSect = tableSect;
  p->TableSlot = slot;
  p->SysType = type;
  SetGridFields(p);
  InsertPi(disk, p);
  if (out != nullptr) *out = p;
  return ValidateTableEntry(disk, entry, p, scan);
}

int ClassifyPartition(pi* p) {
  p->Flags |= kPiClassified;
  if (p->FsKind == kKindFree) return kOk;
  switch (p->SysType) {
    case 0x01: case 0x04: case 0x06: case 0x11: case 0x14: case 0x16: p->FsKind = kKindFat; break;
    case 0x03: case 0xFF: p->FsKind = kKindXenix; break;
    case 0x17: p->FsKind = kKindHpfs; break;
    case 0x05: p->FsKind = p->TableSect != 0 ? kKindEpbr : kKindExtended; break;
    default: p->FsKind = p->SysType; break;
  }
  if (p->FsKind == kKindExtended) {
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
    SetAllowedOps(p);
    p->UsedSects = 0;
    p->FreeSects = p->NumSects;
    return kOk;
  }
  if (std::memcmp(buffer + 3, "NTFS    ", 8) == 0 && GetLe16(buffer, 19) == 0 && GetLe32(buffer, 32) == 0) {
    p->FsKind = kKindNtfs;
    return kOk;
  }
  p->SerialNum = GetLe32(buffer, 39);
  CopyLabel(p->Label, buffer + 43);
  if (p->FsKind == kKindFat) {
    p->SectSize = GetLe16(buffer, 11);
    bool supported = p->SectSize == 512 || p->SectSize == 1024 || p->SectSize == 2048 || p->SectSize == 4096;
    p->FsSectFactor = supported ? static_cast<uint16_t>(p->SectSize / 512) : 0;
    if (!supported) return kOk;
  }
  if (GetPartitionUsage(p) != kOk) p->Flags |= kPiCheckFailed;
  return SetAllowedOps(p);
}

namespace {
int OpsOfKind(pi* p);
}  // namespace

int SetAllowedOps(pi* p) {
  const int rc = OpsOfKind(p);
  // The table edits of a move or resize follow the list's order of the extended boot records; on a chain
  // that goes back and forth they would link the wrong records, so its partitions are only read.
  const bool chainPart = (p->Flags & kPiLogical) != 0 || p->FsKind == kKindExtended;
  if (chainPart && (p->Disk->Flags & kDiskChainOutOfOrder) != 0) p->OpsAllowed &= kOpCheck | kOpInfo;
  return rc;
}

namespace {
int OpsOfKind(pi* p) {
  p->OpsAllowed = 0;
  p->Flags2 &= static_cast<uint8_t>(~kPi2PastCyl1023);
  const DiskInfo* d = p->Disk;
  const uint64_t end = PiEnd(*p);
  if (end > d->Cyl1024Sect) {
    p->Flags2 |= kPi2PastCyl1023;
    if (d->LimitSect != kNoLimit && end > d->LimitSect) return kOk;
  }
  if (p->FsKind == kKindExtended) {
    if (p == d->ExtendedPi) p->OpsAllowed = kOpResize | kOpMove;
    return kOk;
  }
  if (p->FsKind != kKindFat && p->FsKind != kKindHpfs) return kOk;
  if ((p->Flags & kPiUnformatted) != 0) {
    p->OpsAllowed = kOpResize | kOpMove;
  } else if ((p->Flags & kPiCheckFailed) != 0) {
    p->OpsAllowed = kOpCheck;
  } else if (p->FsKind == kKindFat) {
    // Volumes with larger file-system sectors are read, never changed.
    if (p->FsSectFactor == 1) {
      p->OpsAllowed = kFormattedFatOps;
    } else if (p->FsSectFactor != 0) {
      p->OpsAllowed = kOpCheck | kOpInfo;
    }
  } else {
    p->OpsAllowed = kOpCheck | kOpInfo | kOpMove;
    // Hot fixes or spare dirblks in use keep an HPFS volume from being resized.
    if (kHpfsResizeBuilt && (p->Flags2 & kPi2SparesInUse) == 0) p->OpsAllowed |= kOpResize;
  }
  return kOk;
}
}  // namespace

int ClassifyDisk(int n, TableScanState* scan) {
  DiskInfo* disk = &DiskArray()[n];
  for (pi* p = disk->FirstPi; p != nullptr; p = p->Next) {
    if (int rc = ClassifyPartition(p)) return rc;
  }
  if (disk->ExtendedPi != nullptr) {
    if (int rc = NewEpbrPi(disk->ExtendedPi, true)) return rc;
  }
  return DumpPartitionInfo(disk, scan);
}
