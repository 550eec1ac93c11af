#include "engine/base/surface_test.h"

#include <cstring>

#include "engine/api/progress_records.h"
#include "engine/api/result_codes.h"
#include "engine/base/diagnostics.h"
#include "engine/base/heap.h"
#include "engine/base/heap_block.h"
#include "engine/base/progress.h"
#include "engine/base/sector_access.h"
#include "engine/base/sector_bytes.h"

namespace {

constexpr uint8_t kBufferFill = 0xB6;

uint32_t piece_sectors = kSurfaceTestPiece;

// Statuses that say nothing about the sectors themselves: the request, the drive or the lock is at fault,
// so retesting sector by sector would only list good sectors as bad.
bool EndsTheTest(int status) {
  switch (status) {
    case kBadPointer:
    case kBadHandle:
    case kDiskInaccessible:
    case kWriteProtected:
    case kNotReady:
    case kLockViolation:
    case kInternalError:
      return true;
    default:
      return false;
  }
}

[[nodiscard]] int NewBlock(BadSectorList** out) {
  if (int rc = kvGetMemory(sizeof(BadSectorList), out)) return rc;
  std::memset(*out, 0, sizeof(BadSectorList));
  return kOk;
}

// Retests the failed piece [first, first + count) sector by sector, each test read after a read of the
// reference sector (the last one known good). Stops after the first sector found bad and leaves the rest
// of the piece to the next piece. *tested counts the sectors dealt with.
[[nodiscard]] int RetestPiece(int handle, uint8_t* buffer, uint32_t first, uint32_t count, uint32_t* reference,
                BadSectorList** last, uint32_t* next, uint32_t* tested) {
  const uint64_t end = static_cast<uint64_t>(first) + count;
  uint64_t s = first;
  while (s < end) {
    if (kvLogRead(handle, *reference, buffer, 1) != kOk) {
      if (int rc = AppendBadSector(*reference, last, next)) return rc;
      if (*reference == s) {
        ++*tested;
        ++s;
      }
      ++*reference;
      continue;
    }
    const uint32_t sector = static_cast<uint32_t>(s);
    ++*tested;
    if (kvLogRead(handle, sector, buffer, 1) != kOk) return AppendBadSector(sector, last, next);
    ++s;
  }
  return kOk;
}

}  // namespace

uint32_t SurfaceTestPiece() { return piece_sectors; }
void SetSurfaceTestPiece(uint32_t sectors) {
  piece_sectors = sectors == 0 || sectors > kSurfaceTestPiece ? kSurfaceTestPiece : sectors;
}

int AppendBadSector(uint32_t sector, BadSectorList** last, uint32_t* next) {
  if (sector == kNoBadSector) {
    std::memset(*last, 0, sizeof(BadSectorList));
    *next = 1;
    return kOk;
  }
  if (sector == 0) return kFatBadSectorInArea;
  if (*next > kBadSectorsPerBlock) {
    BadSectorList* block = nullptr;
    if (int rc = NewBlock(&block)) return rc;
    (*last)->Next = block;
    *last = block;
    *next = 1;
  }
  (*last)->Sectors[*next - 1] = sector;
  ++*next;
  return kOk;
}

int TestPercent(uint32_t done, uint32_t total, uint32_t flags) {
  const uint64_t percent = total <= 1000000 ? static_cast<uint64_t>(done) * 100 / total : done / (total / 100);
  return ReportProgress(static_cast<uint8_t>(percent), flags | kProgressChanged);
}

int TestRange(int handle, uint8_t* buffer, uint32_t first, uint32_t count, BadSectorList** last, uint32_t* next,
              uint32_t flags) {
  if (*next == 0) {
    if (int rc = AppendBadSector(kNoBadSector, last, next)) return rc;
  }
  const uint64_t end = static_cast<uint64_t>(first) + count;
  uint64_t at = first;
  uint32_t reference = first;
  uint32_t tested = 0;
  while (at < end) {
    const uint32_t piece = end - at < piece_sectors ? static_cast<uint32_t>(end - at) : piece_sectors;
    const uint32_t pieceFirst = static_cast<uint32_t>(at);
    const int status = kvLogRead(handle, pieceFirst, buffer, piece);
    if (status == kOk) {
      reference = pieceFirst + piece - 1;
      tested += piece;
    } else if (EndsTheTest(status)) {
      return status;
    } else {
      if (int rc = RetestPiece(handle, buffer, pieceFirst, piece, &reference, last, next, &tested)) return rc;
    }
    at = static_cast<uint64_t>(first) + tested;
    if (int rc = TestPercent(tested, count, flags)) return rc;
  }
  return kOk;
}

int TestSectors(int handle, uint32_t first, uint32_t count, BadSectorList** list, uint8_t phase, uint32_t low,
                uint32_t high, uint32_t flags) {
  DebugPrint("Testing %lu sectors starting at sector %lu\n", static_cast<unsigned long>(count),
             static_cast<unsigned long>(first));
  *list = nullptr;
  if (int rc = NewBlock(list)) return rc;
  HeapBlock<uint8_t> buffer;
  if (int rc = buffer.Allocate(piece_sectors * kSectorBytes)) return rc;
  std::memset(buffer.get(), kBufferFill, piece_sectors * kSectorBytes);
  (void)StartProgressPhase(phase, low, low + 1);  // callers pass low < high
  (void)StartProgressPhase(phase, low + 1, high);  // callers pass low < high
  BadSectorList* last = *list;
  uint32_t next = 0;
  return TestRange(handle, buffer.get(), first, count, &last, &next, flags);
}

void FreeBadSectorList(BadSectorList** list) {
  BadSectorList* block = *list;
  while (block != nullptr) {
    BadSectorList* next = block->Next;
    (void)kvFreeMemory(&block);  // a block of our own, never null here
    block = next;
  }
  *list = nullptr;
}
