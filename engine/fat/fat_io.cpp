/*
 * Reads and writes runs of file-system sectors through a partition handle. A shared splitter cuts
 * each run into chunks the sector layer accepts; the three calls differ only in the sector-layer
 * call each chunk is handed to.
 */
#include "engine/fat/fat_io.h"

#include "engine/api/result_codes.h"
#include "engine/base/sector_access.h"
#include "engine/base/sector_bytes.h"

namespace {

// Cuts [first, first + count) into transfers the sector layer takes and hands each to move.
template <class Buffer, class Move>
[[nodiscard]] int InTransfers(uint16_t bytesPerSect, uint32_t first, uint32_t count, Buffer buffer, Move move) {
  // Disk sectors per file-system sector, e.g. 2048 / 512 = 4; sectors smaller than a disk sector
  // give 0 and are refused.
  const uint32_t factor = bytesPerSect / kSectorBytes;
  if (factor == 0) return kNotSupported;
  // The largest chunk in file-system sectors, so that each transfer stays within kMaxTransferSects
  // disk sectors.
  const uint32_t most = kMaxTransferSects / factor;
  while (count != 0) {
    const uint32_t n = count < most ? count : most;
    // A chunk whose sector numbers would pass 32 bits is refused before it is moved.
    if (static_cast<uint64_t>(first) + n > 0xFFFFFFFFull) return kInternalError;
    if (int rc = move(first, buffer, n)) return rc;
    first += n;
    count -= n;
    // The buffer advances by the bytes just moved; when a later chunk fails, the chunks before it
    // have already been moved.
    buffer += static_cast<uint64_t>(n) * bytesPerSect;
  }
  return kOk;
}

}  // namespace

int FatReadRun(int handle, uint16_t bytesPerSect, uint32_t first, uint32_t count, uint8_t* buffer) {
  return InTransfers(bytesPerSect, first, count, buffer,
                     [handle](uint32_t at, uint8_t* b, uint32_t n) { return kvFatRead(handle, at, b, n); });
}

int FatWriteRun(int handle, uint16_t bytesPerSect, uint32_t first, uint32_t count, const uint8_t* buffer) {
  return InTransfers(bytesPerSect, first, count, buffer,
                     [handle](uint32_t at, const uint8_t* b, uint32_t n) { return kvFatWrite(handle, at, b, n); });
}

int FatWriteRunThrough(int handle, uint16_t bytesPerSect, uint32_t first, uint32_t count, const uint8_t* buffer) {
  return InTransfers(bytesPerSect, first, count, buffer, [handle](uint32_t at, const uint8_t* b, uint32_t n) {
    return kvFatWriteThrough(handle, at, b, n);
  });
}
