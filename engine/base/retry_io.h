// Transfers of a move, and of a finisher's copy after a move that met bad sectors, that do not give up at
// the first failing sector: a request that fails is repeated sector by sector, each sector up to ten
// times, so that one bad sector costs only itself.
#pragma once

#include <cstdint>
#include <functional>

struct DiskInfo;

constexpr int kSectorTries = 10;

// Told about every file-system sector (counted from the partition's start) that failed all its tries,
// with the code of its last try.
using LostSectorSink = std::function<void(uint32_t sector, int code)>;

// Reads count file-system sectors from first through the partition handle. A sector that cannot be read
// is zeroed in the buffer, never left holding older bytes. 0, or the code of the first sector lost.
[[nodiscard]] int ReadRetry(int handle, uint32_t first, uint8_t* buffer, uint32_t count, uint32_t bytesPerSect,
              const LostSectorSink& lost);
// Writes count file-system sectors the same way. 0, or the code of the first sector not written.
[[nodiscard]] int WriteRetry(int handle, uint32_t first, const uint8_t* buffer, uint32_t count, uint32_t bytesPerSect,
               const LostSectorSink& lost);
// The same over absolute disk sectors of 512 bytes, for a copy that has no partition handle.
[[nodiscard]] int ReadDiskRetry(const DiskInfo* disk, uint32_t first, uint8_t* buffer, uint32_t count,
                                const LostSectorSink& lost);
[[nodiscard]] int WriteDiskRetry(const DiskInfo* disk, uint32_t first, const uint8_t* buffer, uint32_t count,
                   const LostSectorSink& lost);
// Sinks that log a lost sector of a copy to the diagnostics (written as zeros / passed over).
void LogUnreadSector(uint32_t sector, int code);
void LogUnwrittenSector(uint32_t sector, int code);
// A copy of count disk sectors from `from` to `to` through buffer that gives up no sector: the read and the
// write each with retries, a lost sector written as zeros or passed over; a disk that plans its writes
// takes it as one step (planned_disk.h). Answers nothing: what was lost is told to the sinks.
void CopyDiskRetry(const DiskInfo* disk, uint32_t from, uint32_t to, uint32_t count, uint8_t* buffer,
                   const LostSectorSink& lostRead, const LostSectorSink& lostWrite);
