// Building the disk list from the MBR and the chain of extended boot records. What each partition holds
// is told by a classifier above this layer (partition_classify.h), called for each disk as it is read.
#pragma once

#include <cstdint>

#include "engine/api/records.h"

struct TableScanState;

// Classifies the partitions of a disk once its table is read, and completes its list.
using DiskClassifier = int (*)(DiskInfo* disk, TableScanState* scan);

[[nodiscard]] int ScanDisks(DiskClassifier classify);
// The list of a shadow disk (engine/base/planned_disk.h), read by the same rules as ScanDisks reads a disk,
// with nothing noted as listed and nothing told to the user: the faults its checks find are in scan. 0, or
// the code that refused it (which /IPE turns into a list), or an I/O code.
[[nodiscard]] int ScanShadowDisk(DiskInfo* shadow, DiskClassifier classify, TableScanState* scan);
[[nodiscard]] int InitPi(const uint8_t* entry, DiskInfo* disk, uint32_t tableSect, uint8_t slot, TableScanState* scan,
           pi** out = nullptr);
void assign_drive_letters();
// The letters given again, as after a change the running system could not take (RestartNeeded).
void ReassignDriveLetters();

// Longest chain of extended boot records the scan follows.
constexpr int kMaxEpbrLinks = 1024;
