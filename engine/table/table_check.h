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
  // Every fault, in the order found, with the first sector of the record it is about (kNoSubject: none
  // above another), so that a reader can tell the faults of one partition wherever it lies.
  static constexpr uint64_t kNoSubject = ~uint64_t{0};
  struct Noted {
    std::string Text;
    uint64_t Subject;
  };
  std::vector<Noted> Faults;
  void NoteFault(const std::string& text, uint64_t subject = kNoSubject) {
    if (Fault.empty()) Fault = text;
    Faults.push_back({text, subject});
  }
};

// entry: the 16 bytes of the table entry that p was made from.
[[nodiscard]] int ValidateTableEntry(const DiskInfo* disk, const uint8_t* entry, pi* p, TableScanState* scan);
// The dump with its overlap checks; their faults are noted in scan when one is given.
[[nodiscard]] int DumpPartitionInfo(DiskInfo* disk, TableScanState* scan = nullptr);
const char* PartTypeName(uint8_t type);
const char* FsKindName(uint8_t kind);
