// Telling what a partition holds: its kind from the type byte, then its boot sector read for FAT and HPFS
// volumes (label, serial number, sector size, usage), and the commands it offers.
#pragma once

#include "engine/api/records.h"

struct TableScanState;

[[nodiscard]] int ClassifyPartition(pi* p);
// Classifies every partition of disk diskNumber and completes its list (the EPBR record, the dump).
[[nodiscard]] int ClassifyDisk(int diskNumber, TableScanState* scan);
