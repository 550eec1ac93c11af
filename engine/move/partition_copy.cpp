// The data copy of a move, between the record of the new place and that of the old one; one of the two is
// widened over both places, so every transfer stays inside a record.
#include <algorithm>

#include "engine/api/progress_records.h"
#include "engine/api/result_codes.h"
#include "engine/base/heap.h"
#include "engine/base/heap_block.h"
#include "engine/base/le.h"
#include "engine/base/progress.h"
#include "engine/base/sector_access.h"
#include "engine/base/sector_bytes.h"
#include "engine/base/surface_test.h"
#include "engine/fat/dual_boot_files.h"
#include "engine/move/fat_move.h"
#include "engine/move/finish_move.h"
#include "engine/move/partition_movers.h"
#include "engine/table/operation_session.h"

namespace {

// 4 MiB: every write waits for the disk, so few large writes cost far less than many small ones.
constexpr uint64_t kMostCopySects = 8192;
constexpr uint32_t kDifferentDisks = 0xFFFFFFFFu;

uint32_t PercentOf(uint64_t done, uint64_t total) {
  return total == 0 ? 100 : static_cast<uint32_t>(done * 100 / total);
}

// A read test through handle of count sectors from first; 2010 when it lists any sector.
[[nodiscard]] int TestForBadSectors(int handle, uint32_t first, uint32_t count, uint8_t phase) {
  OwnedBadSectorList list;
  int rc = TestSectors(handle, first, count, list.Fresh(), phase, 0, 100, kProgressCancelAllowed);
  if (rc == kOk && list.get() != nullptr && list.get()->Sectors[0] != 0) rc = kFatBadSectorInArea;
  return rc;
}

// The moved FAT volume's Dual Boot files get its new boot sector fields.
[[nodiscard]] int PatchDualBootFiles(int hDst, pi* dst) {
  HeapBlock<uint8_t> boot;
  if (int rc = boot.Allocate(kSectorBytes)) return rc;
  if (int rc = kvLogRead(hDst, 0, boot.get(), 1)) return rc;
  return UpdateDualBootFiles(boot.get(), hDst, dst);
}

}  // namespace

int CopyPartitionData(pi* dst, pi* src, MoveState* state, MoveRecord* record) {
  PartitionHandle dstHandle, srcHandle;
  int rc = dstHandle.Open(dst);
  if (rc == kOk) rc = srcHandle.Open(src);
  const int hDst = dstHandle.Get(), hSrc = srcHandle.Get();
  if (rc == kOk) {
    // A partition this engine cannot read (unformatted included) may hold anything: every sector goes. So
    // does a FAT volume whose finish record keeps its last sectors aside (finish_move.h).
    const bool fat = src->FsKind == kKindFat && (src->Flags & kPiUnformatted) == 0;
    if (fat && (record == nullptr || !record->CopiesSectors())) {
      rc = MoveFatContents(hDst, dst, hSrc, src, state, record);
    } else {
      rc = CopyRawSectors(hDst, dst, hSrc, src, state, record);
    }
    // A complete copy, also one with lost sectors, leaves a moved volume whose files follow it (written
    // again once when a write fails: it may have landed, and the next file would be left unpatched).
    if (fat && *state == kMoveNothingPending) {
      rc = KeepFirst(rc, WrittenAgainOnce([&] { return PatchDualBootFiles(hDst, dst); }));
    }
  }
  return rc;
}

int CopyRawSectors(int hDst, pi* dst, int hSrc, pi* src, MoveState* state, MoveRecord* record) {
  const uint64_t n = src->OrigNumSects;
  const uint64_t from = src->StartSect, to = dst->StartSect;
  uint64_t distance = kDifferentDisks;
  bool overlap = false, towardEnd = false;
  int testHandle = hDst;
  if (dst->Disk == src->Disk) {
    towardEnd = to > from;
    distance = towardEnd ? to - from : from - to;
    overlap = distance < n;
    // The widened record is the one that spans both places.
    testHandle = towardEnd ? hSrc : hDst;
  }
  uint64_t chunk = kvQueryCoreOpt() / kSectorBytes;
  if (chunk == 0) return kNoMemory;
  // Never more than the distance: a chunk's write then never reaches sectors of the same chunk still to
  // be read, and after a crash in the middle of a write the data are still all on the disk.
  chunk = std::min({chunk, kMostCopySects, distance});
  HeapBlock<uint8_t> buffer;
  if (int rc = buffer.Allocate(chunk * kSectorBytes)) return rc;

  if (overlap) {
    // Both places together, before anything is written.
    if (int rc = TestForBadSectors(testHandle, 0, static_cast<uint32_t>(distance + n), 2)) return rc;
    (void)StartProgressPhase(3, 0, 100);  // bounds in order
  } else {
    (void)StartProgressPhase(2, 0, 100);  // bounds in order
  }

  // The boot sector of an unformatted partition is not known to be one: it moves as it is.
  const bool patchHidden = (src->Flags & (kPiLogical | kPiUnformatted)) == 0;
  uint32_t cancel = kProgressCancelAllowed;
  auto transfer = [&](uint64_t at, uint64_t count, uint64_t doneBefore) -> int {
    // Past this write the old place is no longer whole.
    if (overlap && (towardEnd ? at + distance < n : at + count > distance)) {
      *state = kMoveOldPlaceOverwritten;
      cancel = 0;
    }
    if (int rc = ReportProgress(PercentOf(doneBefore, n), cancel | kProgressChanged)) return rc;
    const uint32_t first = static_cast<uint32_t>(at), cnt = static_cast<uint32_t>(count);
    if (int rc = kvLogRead(hSrc, first, buffer.get(), cnt)) return rc;
    if (first == 0 && patchHidden) PutLe32(buffer.get(), kHiddenSectsOffset, dst->StartSect);
    return kvLogWrite(hDst, first, buffer.get(), cnt);
  };
  if (record != nullptr && record->CopiesSectors()) {
    // The record's copy (finish_move.h): the same pieces and points of no return, the displaced sectors
    // kept out of their way, and the progress noted where a finisher finds it.
    if (int rc = record->CopySectors(chunk, [&](uint64_t done, bool pastReturn) -> int {
          if (pastReturn) {
            *state = kMoveOldPlaceOverwritten;
            cancel = 0;
          }
          return ReportProgress(PercentOf(done, n), cancel | kProgressChanged);
        })) {
      return rc;
    }
  } else if (!(overlap && towardEnd)) {
    for (uint64_t done = 0; done < n;) {
      const uint64_t cnt = std::min(chunk, n - done);
      if (int rc = transfer(done, cnt, done)) return rc;
      done += cnt;
    }
  } else {
    for (uint64_t remaining = n; remaining > 0;) {
      const uint64_t cnt = std::min(chunk, remaining);
      remaining -= cnt;
      if (int rc = transfer(remaining, cnt, n - remaining - cnt)) return rc;
    }
  }

  if (!overlap) {
    // The old place is still whole; the copy's place is read once before it counts.
    *state = kMoveTableChanged;
    if (int rc = TestForBadSectors(hDst, 0, static_cast<uint32_t>(n), 3)) return rc;
  }
  *state = kMoveNothingPending;
  return kOk;
}
