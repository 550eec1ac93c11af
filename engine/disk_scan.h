// Building the disk list from the MBR and the chain of extended boot records, classifying partitions and
// deciding which commands each allows.
#pragma once

#include <cstdint>

#include "engine/records.h"

int ScanDisks();
struct TableScanState;
int InitPi(const uint8_t* entry, int diskNumber, uint32_t tableSect, uint8_t slot, TableScanState* scan,
           pi** out = nullptr);
int ClassifyPartition(pi* p);
int ClassifyDisk(int diskNumber, TableScanState* scan);
int SetAllowedOps(pi* p);
void assign_drive_letters();

// What a formatted FAT volume with 512-byte sectors allows. Conversion to HPFS is not built, so it is
// not offered.
constexpr uint8_t kFormattedFatOps = kOpResize | kOpConvert | kOpMove | kOpCheck | kOpInfo;

// Longest chain of extended boot records the scan follows.
constexpr int kMaxEpbrLinks = 1024;
