// Runs of file-system sectors through a partition handle, split so that no transfer passes 65,535 disk
// sectors.
#pragma once

#include <cstdint>

[[nodiscard]] int FatReadRun(int handle, uint16_t bytesPerSect, uint32_t first, uint32_t count, uint8_t* buffer);
[[nodiscard]] int FatWriteRun(int handle, uint16_t bytesPerSect, uint32_t first, uint32_t count, const uint8_t* buffer);
// FatWriteRun straight to the disk even while the partition's writes are held (sector_staging.h).
[[nodiscard]] int FatWriteRunThrough(int handle, uint16_t bytesPerSect, uint32_t first, uint32_t count,
                                     const uint8_t* buffer);
