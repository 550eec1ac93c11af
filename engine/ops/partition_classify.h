// Telling what a partition holds: its kind from the type byte, then its boot sector read for FAT and HPFS
// volumes (label, serial number, sector size, usage), and the commands it offers.
#pragma once

#include "engine/api/records.h"

struct TableScanState;

// usage: the volume's used sectors are read as well (they take a read of its FAT or bitmaps).
[[nodiscard]] int ClassifyPartition(pi* p, bool usage = true);
// Classifies every partition of disk and completes its list (the EPBR record, the dump).
[[nodiscard]] int ClassifyDisk(DiskInfo* disk, TableScanState* scan);
// The same without reading any volume's usage: a list that is only compared and read, never shown.
[[nodiscard]] int ClassifyWithoutUsage(DiskInfo* disk, TableScanState* scan);
