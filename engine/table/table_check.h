// Checks of partition-table entries against the disk geometry, and the diagnostic dump of a disk's
// records with its overlap checks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/api/records.h"

// What a fault of a table is about: the kind of record, which together with the record's first sector
// names it wherever a list finds it.
enum class TableRecord : uint8_t {
  Entry,  // a partition's entry (a primary one, the extended partition's, a logical one): its first sector
  Link,   // an extended boot record's link to the next one: the sector it names
  Epbr,   // an extended boot record as it lies among the partitions: its sector
  Table,  // a table sector as a whole: its sector
  Chain,  // the chain's course at a link: the sector the link names
};

// The rule a fault breaks. Two faults are the same fault when they break the same rule about the same
// record; the words that name them are for the user only.
enum class TableRule : uint8_t {
  BeginsPastDisk,
  StartOffCylinder,  // not on the first or second track of a cylinder
  StartOffTrack,     // not at the first sector of a track
  EndsPastDisk,
  EndOffCylinder,
  StartNotItsAddress,
  NoSectors,
  SizeNotItsAddresses,
  SecondExtendedEntry,
  LinkLeadsBack,
  LinkLeadsOutside,
  RecordUnreadable,
  OverlapsPrevious,
  EpbrBeforeExtended,
  EpbrInsideLogical,
  LogicalOutsideExtended,
  LogicalNotAfterEpbr,
};

// What one scan of the tables remembers across entries, and the first fault its checks found, in words for
// the user ("the partition at sector ... does not ..."); empty when none.
struct TableScanState {
  uint32_t ExtendedStart = 0;  // the extended partition's start
  uint32_t EpbrStart = 0;      // the EPBR being read
  std::string Fault;
  // Every fault, in the order found: every rule each record breaks, not only the first its check answers,
  // so that a record whose first fault goes away does not seem to break a new rule.
  struct Noted {
    std::string Text;
    TableRecord Record;
    TableRule Rule;
    uint64_t Subject;  // the record's first sector (TableRecord)
  };
  std::vector<Noted> Faults;
  void NoteFault(const std::string& text, TableRecord record, TableRule rule, uint64_t subject) {
    if (Fault.empty()) Fault = text;
    Faults.push_back({text, record, rule, subject});
  }
};

// entry: the 16 bytes of the table entry that p was made from.
[[nodiscard]] int ValidateTableEntry(const DiskInfo* disk, const uint8_t* entry, pi* p, TableScanState* scan);
// The dump with its overlap checks; their faults are noted in scan when one is given.
[[nodiscard]] int DumpPartitionInfo(DiskInfo* disk, TableScanState* scan = nullptr);
const char* PartTypeName(uint8_t type);
const char* FsKindName(uint8_t kind);
