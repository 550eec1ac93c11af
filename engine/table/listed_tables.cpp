/*
 * Keeps a copy of each table sector of a disk as it was read. Note adds or replaces one copy,
 * NoteCurrentList rebuilds the set from the disk as it is now, and Compare reads each copied
 * sector again to find a change.
 */
#include "engine/table/listed_tables.h"

#include <algorithm>
#include <cstring>

#include "engine/api/result_codes.h"
#include "engine/base/diagnostics.h"
#include "engine/base/sector_access.h"
#include "engine/base/sector_bytes.h"

void ListedTables::Note(uint32_t sector, const uint8_t* bytes) {
  auto same = [sector](const Copy& c) { return c.Sector == sector; };
  auto it = std::find_if(sectors_.begin(), sectors_.end(), same);
  // A sector noted twice keeps a single copy, which holds the bytes of the latest call.
  if (it == sectors_.end()) it = sectors_.insert(sectors_.end(), Copy{sector, {}});
  std::memcpy(it->Bytes.data(), bytes, it->Bytes.size());
}

void ListedTables::NoteCurrentList(const DiskInfo* disk) {
  // Sector 0, the MBR, is always wanted, along with each entry's table sector and the start of
  // each extended boot record.
  std::vector<uint32_t> wanted{0};
  for (const pi* p = disk->FirstPi; p != nullptr; p = p->Next) {
    if (p->TableSlot != kNoTableSlot && p->TableSect != kNoTableSect) wanted.push_back(p->TableSect);
    if (p->FsKind == kKindEpbr || p == disk->ExtendedPi) wanted.push_back(p->StartSect);
  }
  std::sort(wanted.begin(), wanted.end());
  // Many entries share one table sector, so duplicates are dropped and each sector is read once.
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  Clear();
  SectorBytes bytes{};
  for (uint32_t sector : wanted) {
    if (ReadDiskSectors(disk, sector, bytes.data(), 1) == kOk) Note(sector, bytes.data());
  }
}

int ListedTables::Compare(const DiskInfo* disk) const {
  SectorBytes bytes{};
  for (const Copy& c : sectors_) {
    if (int rc = ReadDiskSectors(disk, c.Sector, bytes.data(), 1)) return rc;
    if (bytes != c.Bytes) {
      DebugPrint("The table sector %lu changed on the disk since it was listed\n", static_cast<unsigned long>(c.Sector));
      return kTableChangedOnDisk;
    }
  }
  return kOk;
}

ListedTables& ListedTablesOf(int diskNumber) {
  static ListedTables tables[kMaxDisks];
  return tables[diskNumber];
}
