// Checks of partition-table entries against the disk geometry, and the diagnostic dump of a disk's
// records with its overlap checks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/api/records.h"

// What one scan of the tables remembers across entries, and the first fault its checks found, in words for
// the user ("the partition at sector ... does not ..."); empty when none.
struct TableScanState {
  uint32_t ExtendedStart = 0;  // the extended partition's start
  uint32_t EpbrStart = 0;      // the EPBR being read
  std::string Fault;
  std::vector<std::string> Faults;  // every fault, in the order found
  void NoteFault(const std::string& text) {
    if (Fault.empty()) Fault = text;
    Faults.push_back(text);
  }
};

// entry: the 16 bytes of the table entry that p was made from.
[[nodiscard]] int ValidateTableEntry(const DiskInfo* disk, const uint8_t* entry, pi* p, TableScanState* scan);
// The dump with its overlap checks; their faults are noted in scan when one is given.
[[nodiscard]] int DumpPartitionInfo(DiskInfo* disk, TableScanState* scan = nullptr);
const char* PartTypeName(uint8_t type);
const char* FsKindName(uint8_t kind);
