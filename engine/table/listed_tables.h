// The table sectors of a disk as its partition list was read from them. Another program may change the
// table while the list is shown; before an operation writes, the disk must still hold these sectors, or
// the operation would write back what the list shows over what the other program made.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/api/records.h"
#include "engine/base/sector_bytes.h"

class ListedTables {
 public:
  void Clear() { sectors_.clear(); }
  // The scan read this table sector.
  void Note(uint32_t sector, const uint8_t* bytes);
  // Reads again the table sectors of disk's current list: the MBR and every extended boot record.
  // Sectors that cannot be read are left out.
  void NoteCurrentList(const DiskInfo* disk);
  // 0 when the disk still holds every noted sector as it was, kTableChangedOnDisk when one differs, or
  // the code of a read that failed.
  [[nodiscard]] int Compare(const DiskInfo* disk) const;
  std::size_t Count() const { return sectors_.size(); }

 private:
  struct Copy {
    uint32_t Sector;
    SectorBytes Bytes;
  };
  std::vector<Copy> sectors_;
};

// The tables of disk n (0-based), kept with the library's disk records.
ListedTables& ListedTablesOf(int diskNumber);
