#include "engine/table/disk_scan.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/api/notices.h"
#include "engine/api/result_codes.h"
#include "engine/base/diagnostics.h"
#include "engine/base/library_state.h"
#include "engine/base/platform.h"
#include "engine/base/sector_access.h"
#include "engine/table/chain_cut.h"
#include "engine/table/listed_tables.h"
#include "engine/table/partition_list.h"
#include "engine/table/table_check.h"
#include "engine/table/table_edit.h"
#include "engine/table/table_entry.h"

namespace {

// An entry kept aside: the table buffer serves the reads that follow it.
using EntryCopy = uint8_t[kTableEntryBytes];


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
[[nodiscard]] int NoteLink(pi* entryPi, pi** link, TableScanState* scan) {
  if (entryPi->SysType != kExtendedType) return kOk;
  if (*link != nullptr) {
    scan->NoteFault("the table at sector " + std::to_string(entryPi->TableSect) + " holds a second extended entry",
                    TableRecord::Table, TableRule::SecondExtendedEntry, entryPi->TableSect);
    return IgnoreTableErrors() ? kOk : kTableBad;
  }
  *link = entryPi;
  return kOk;
}

// A chain that cannot be followed further is a table error; with IPE everything of the extended partition
// from `from` on is held as unknown, so that nothing takes it for free space.
[[nodiscard]] int CutChain(pi* extended, uint64_t from, uint64_t link, TableRule rule, const std::string& why,
                           TableScanState* scan) {
  scan->NoteFault("the chain of extended boot records cannot be followed: " + why, TableRecord::Chain, rule, link);
  if (!IgnoreTableErrors()) return kTableBad;
  return CutEpbrChain(extended, from);
}

// Reads the chain of extended boot records. Each next record must lie inside the extended partition and be
// one not read before, so that a damaged chain always ends. A chain may go back and forth (partitioning
// tools link a logical partition made in a gap at the chain's end); the disk is then marked, since the
// table edits follow the list's order.
[[nodiscard]] int WalkEpbrChain(DiskInfo* disk, ListedTables* tables, pi* extended, TableScanState* scan) {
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
      if (!first) UnlinkPi(&link);
      return CutChain(extended, described, sector, again ? TableRule::LinkLeadsBack : TableRule::LinkLeadsOutside, why,
                      scan);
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
      return CutChain(extended, sector, sector, TableRule::RecordUnreadable,
                      "the record at sector " + std::to_string(sector) + " cannot be read or has no signature", scan);
    }
    if (tables != nullptr) tables->Note(static_cast<uint32_t>(sector), buffer);
    scan->EpbrStart = static_cast<uint32_t>(sector);
    described = std::max(described, sector + 1);
    link = nullptr;
    EntryCopy entries[kTableSlots];
    std::memcpy(entries, buffer + kFirstTableEntry, sizeof entries);
    for (uint8_t slot = 0; slot < kTableSlots; ++slot) {
      if (TableEntryView(entries[slot]).Type() == 0) continue;
      pi* entryPi = nullptr;
      if (int rc = InitPi(entries[slot], disk, static_cast<uint32_t>(sector), slot, scan, &entryPi)) return rc;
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
[[nodiscard]] int Refuse(const DiskInfo* disk, int code, const TableScanState& scan) {
  if (!scan.Fault.empty()) {
    sorvane::Notify(sorvane::Notice::DiskProblem,
                    DiskName(disk) + ": " + scan.Fault + "; /IPE lists the disk as it is");
  }
  return code;
}

[[nodiscard]] int ScanOneDisk(DiskInfo* disk, ListedTables* tables, TableScanState* scan) {
  uint8_t* buffer = TableBuffer();
  EntryCopy entries[kTableSlots];
  std::memcpy(entries, buffer + kFirstTableEntry, sizeof entries);
  pi* link = nullptr;
  for (uint8_t slot = 0; slot < kTableSlots; ++slot) {
    if (TableEntryView(entries[slot]).Sectors() == 0) continue;
    pi* entryPi = nullptr;
    if (int rc = InitPi(entries[slot], disk, 0, slot, scan, &entryPi)) return rc;
    if (int rc = NoteLink(entryPi, &link, scan)) return rc;
  }
  if (link != nullptr) return WalkEpbrChain(disk, tables, link, scan);
  return kOk;
}

// The list of a disk whose MBR the table buffer holds: no signature, one free area; else its partitions,
// classified, and the free areas between them.
[[nodiscard]] int ListDisk(DiskInfo* disk, ListedTables* tables, DiskClassifier classify, TableScanState* scan,
                           bool* refused) {
  *refused = false;
  if (!HasBootSignature(TableBuffer())) {
    const uint64_t total = DiskTotalSects(*disk);
    if (int rc = NewFreePi(0, total > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(total), disk, 0, true)) {
      return rc;
    }
    disk->Flags |= kDiskFreePisExist;
    return kOk;
  }
  int rc = ScanOneDisk(disk, tables, scan);
  if (rc == kOk) rc = classify(disk, scan);
  if (rc != kOk) {
    *refused = true;
    return rc;
  }
  return ComputeFreeSpace(disk);
}

}  // namespace

int ScanDisks(DiskClassifier classify) {
  DiskInfo* disks = DiskArray();
  DiskInfo* previous = nullptr;
  bool chainBroken = false;
  SetFirstDisk(nullptr);
  NoteListRead();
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
      LeaveOut(disk, sorvane::kDiskAfterALeftOutOne);
      continue;
    }
    if (disk->Cylinders == 0 || ReadDiskSectors(disk, 0, buffer, 1) != kOk) {
      DebugPrint("Disk %d: the MBR cannot be read\n", n);
      LeaveOut(disk, disk->Cylinders == 0 ? sorvane::kDiskSmallerThanOneCylinder
                                          : "not used: its partition table cannot be read");
      chainBroken = true;
      continue;
    }
    ListedTablesOf(n).Note(0, buffer);
    if (previous != nullptr) previous->Next = disk; else SetFirstDisk(disk);
    previous = disk;
    bool refused = false;
    if (int rc2 = ListDisk(disk, &ListedTablesOf(n), classify, &scan, &refused)) {
      return refused ? Refuse(disk, rc2, scan) : rc2;
    }
  }
  assign_drive_letters();
  return kOk;
}

int ScanShadowDisk(DiskInfo* shadow, DiskClassifier classify, TableScanState* scan) {
  if (shadow->Cylinders == 0) return kNotReady;
  if (int rc = ReadDiskSectors(shadow, 0, TableBuffer(), 1)) return rc;
  bool refused = false;
  return ListDisk(shadow, nullptr, classify, scan, &refused);
}

int InitPi(const uint8_t* entry, DiskInfo* disk, uint32_t tableSect, uint8_t slot, TableScanState* scan, pi** out) {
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
