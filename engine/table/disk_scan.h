// Building the disk list from the MBR and the chain of extended boot records. What each partition holds
// is told by a classifier above this layer (partition_classify.h), called for each disk as it is read.
#pragma once

#include <cstdint>

#include "engine/api/records.h"

struct TableScanState;

// Classifies the partitions of disk diskNumber once its table is read, and completes its list.
using DiskClassifier = int (*)(int diskNumber, TableScanState* scan);

[[nodiscard]] int ScanDisks(DiskClassifier classify);
[[nodiscard]] int InitPi(const uint8_t* entry, int diskNumber, uint32_t tableSect, uint8_t slot, TableScanState* scan,
           pi** out = nullptr);
void assign_drive_letters();

// Longest chain of extended boot records the scan follows.
constexpr int kMaxEpbrLinks = 1024;
