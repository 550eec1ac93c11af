// Checks of partition-table entries against the disk geometry, and the diagnostic dump of a disk's
// records with its overlap checks.
#pragma once

#include <cstdint>
#include <string>

#include "engine/records.h"

// What the scan remembers across entries: the extended partition's start and the EPBR being read.
void SetScanExtendedStart(uint32_t start);
uint32_t ScanExtendedStart();
void SetScanEpbrStart(uint32_t start);

// The first fault the checks found since the scan began, in words for the user ("the partition at sector
// ... does not ..."); empty when none.
void ClearTableFault();
const std::string& TableFault();
void NoteTableFault(const std::string& text);

// entry: the 16 bytes of the table entry that p was made from.
int ValidateTableEntry(const DiskInfo* disk, const uint8_t* entry, pi* p);
int DumpPartitionInfo(DiskInfo* disk);
const char* PartTypeName(uint8_t type);
const char* FsKindName(uint8_t kind);
