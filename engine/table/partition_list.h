// A disk's list of partition records: making records, keeping the list sorted, the free areas.
#pragma once

#include <cstdint>

#include "engine/api/records.h"

// A zeroed record from the engine heap with the fields every kind shares; 0 or 3.
[[nodiscard]] int AllocPi(DiskInfo* disk, pi** out);
void InsertPi(DiskInfo* disk, pi* p);
// Takes p out of its disk's list; the record itself stays.
void RemovePiFromList(DiskInfo* disk, pi* p);
void FreePiList(DiskInfo* disk);
[[nodiscard]] int NewFreePi(uint32_t start, uint32_t count, DiskInfo* disk, uint8_t flags, bool insert,
                            pi** out = nullptr);
[[nodiscard]] int NewEpbrPi(pi* extended, bool insert, pi** out = nullptr);
[[nodiscard]] int ComputeFreeSpace(DiskInfo* disk);
pi* NextPrimaryPi(pi* p);
pi* NextLogicalPi(pi* p);
// Sectors from the start of a cylinder grid: CylSects - StartSect mod CylSects.
void SetGridFields(pi* p);
