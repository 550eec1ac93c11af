/*
 * Retries sector transfers: WithRetries tries the whole request once, then on failure walks it
 * sector by sector with up to kSectorTries attempts each, hands every sector that never succeeds
 * to a callback and answers the first such code. The read wrappers zero a lost sector before
 * telling the sink; the write wrappers only tell it. The same code runs over a partition handle
 * with file-system sectors of any size, or over whole-disk sectors of 512 bytes. CopyDiskRetry
 * lets a planning disk take the copy as one step, and otherwise reads and then writes through the
 * caller's buffer.
 */
#include "engine/base/retry_io.h"

#include <cstring>

#include "engine/api/result_codes.h"
#include "engine/base/diagnostics.h"
#include "engine/base/sector_access.h"
#include "engine/base/sector_bytes.h"

namespace {

// The request as one transfer, then each sector on its own; failed lets the caller act on a sector that
// failed every try.
template <class Byte, class Transfer, class Failed>
[[nodiscard]] int WithRetries(uint32_t first, Byte* buffer, uint32_t count, uint32_t bytesPerSect, Transfer transfer,
                Failed failed) {
  if (transfer(first, buffer, count) == kOk) return kOk;
  int firstLost = kOk;
  // After a failed whole transfer every sector is tried again, those the first try may already
  // have moved included.
  for (uint32_t i = 0; i < count; ++i) {
    // The offset is taken in 64 bits so that i times a large sector size cannot wrap.
    Byte* sector = buffer + static_cast<uint64_t>(i) * bytesPerSect;
    int rc = kOk;
    for (int attempt = 0; attempt < kSectorTries; ++attempt) {
      rc = transfer(first + i, sector, 1);
      if (rc == kOk) break;
    }
    if (rc == kOk) continue;
    failed(first + i, sector, rc);
    // Only the first lost code is answered; later losses reach only the callback.
    if (firstLost == kOk) firstLost = rc;
  }
  return firstLost;
}

// Reads that zero a sector lost, and writes that pass one over, through any transfer.
template <class Transfer>
[[nodiscard]] int ReadWithRetries(uint32_t first, uint8_t* buffer, uint32_t count, uint32_t bytesPerSect,
                                  Transfer transfer,
                    const LostSectorSink& lost) {
  return WithRetries(first, buffer, count, bytesPerSect, transfer, [&](uint32_t at, uint8_t* sector, int rc) {
    // Zeroing keeps older bytes out of the buffer, so the write that follows in a copy puts zeros
    // where the read failed.
    std::memset(sector, 0, bytesPerSect);
    if (lost) lost(at, rc);
  });
}
template <class Transfer>
[[nodiscard]] int WriteWithRetries(uint32_t first, const uint8_t* buffer, uint32_t count, uint32_t bytesPerSect,
                     Transfer transfer, const LostSectorSink& lost) {
  return WithRetries(first, buffer, count, bytesPerSect, transfer, [&](uint32_t at, const uint8_t*, int rc) {
    if (lost) lost(at, rc);
  });
}

}  // namespace

int ReadRetry(int handle, uint32_t first, uint8_t* buffer, uint32_t count, uint32_t bytesPerSect,
              const LostSectorSink& lost) {
  return ReadWithRetries(
      first, buffer, count, bytesPerSect,
      [handle](uint32_t at, uint8_t* b, uint32_t n) { return kvFatRead(handle, at, b, n); }, lost);
}

int WriteRetry(int handle, uint32_t first, const uint8_t* buffer, uint32_t count, uint32_t bytesPerSect,
               const LostSectorSink& lost) {
  return WriteWithRetries(
      first, buffer, count, bytesPerSect,
      [handle](uint32_t at, const uint8_t* b, uint32_t n) { return kvFatWrite(handle, at, b, n); }, lost);
}

int ReadDiskRetry(const DiskInfo* disk, uint32_t first, uint8_t* buffer, uint32_t count, const LostSectorSink& lost) {
  return ReadWithRetries(
      first, buffer, count, kSectorBytes,
      [disk](uint32_t at, uint8_t* b, uint32_t n) { return ReadDiskSectors(disk, at, b, n); }, lost);
}

int WriteDiskRetry(const DiskInfo* disk, uint32_t first, const uint8_t* buffer, uint32_t count,
                   const LostSectorSink& lost) {
  return WriteWithRetries(
      first, buffer, count, kSectorBytes,
      [disk](uint32_t at, const uint8_t* b, uint32_t n) { return WriteDiskSectors(disk, at, b, n); }, lost);
}

void CopyDiskRetry(const DiskInfo* disk, uint32_t from, uint32_t to, uint32_t count, uint8_t* buffer,
                   const LostSectorSink& lostRead, const LostSectorSink& lostWrite) {
  // A planning disk takes the copy as one tolerant step; otherwise lost sectors do not stop the
  // copy, since a sector that cannot be read is zeroed and still written.
  if (PlannedCopy(disk, from, to, count, true)) return;
  (void)ReadDiskRetry(disk, from, buffer, count, lostRead);  // the sinks hear of every sector lost
  (void)WriteDiskRetry(disk, to, buffer, count, lostWrite);
}

// Both log sinks ignore the code and log only the sector.
void LogUnreadSector(uint32_t sector, int) {
  DebugPrint("Sector %lu cannot be read; written as zeros\n", static_cast<unsigned long>(sector));
}

void LogUnwrittenSector(uint32_t sector, int) {
  DebugPrint("Sector %lu cannot be written\n", static_cast<unsigned long>(sector));
}
