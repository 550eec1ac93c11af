// The finish record of a move that copies every sector: where the sectors its record displaces lie while
// the copy goes on, and the copy itself, which the move and a finisher share (finish_move.h).
#include <algorithm>
#include <cstring>

#include "engine/api/result_codes.h"
#include "engine/base/diagnostics.h"
#include "engine/base/heap_block.h"
#include "engine/base/le.h"
#include "engine/base/sector_access.h"
#include "engine/base/sector_bytes.h"
#include "engine/move/finish_move.h"
#include "engine/move/partition_movers.h"
#include "engine/move/run_copy.h"

namespace {

// Sectors a piece of the copy stays short of the distance: room for the displaced sectors between the
// piece and the part of the old place still to be read.
constexpr uint64_t kDisplacedRoom = kLeastSectorMoveSects / 2;

// Two places of the two displaced sectors that a write of one cannot tear the other: the same place, or
// apart.
bool ApartOrSame(uint64_t a, uint64_t b) { return a == b || a + 2 <= b || b + 2 <= a; }

}  // namespace

int MoveRecord::BeginSectorMove(pi* p, uint32_t newStart) {
  const uint64_t n = p->NumSects, oldStart = p->StartSect;
  const bool towardEnd = newStart > oldStart;
  const uint64_t distance = towardEnd ? newStart - oldStart : oldStart - newStart;
  // Toward the disk's start the displaced sectors wait in the two sectors in front of the old place, which
  // must be their place at the end or lie apart from it.
  const uint64_t waiting = towardEnd ? oldStart + n - 2 : oldStart - 2, finalPlace = uint64_t{newStart} + n - 2;
  if (n < kLeastSectorMoveSects || distance < kLeastSectorMoveSects || (!towardEnd && !ApartOrSame(waiting, finalPlace))) {
    DebugPrint("MoveRecord: no room to keep the record of this move; the move goes on without one\n");
    return kOk;
  }
  disk_ = p->Disk;
  if (int rc = ReadDiskSectors(disk_, static_cast<uint32_t>(oldStart + n - 2), displaced_, 2)) return rc;
  // The free sectors the record and the displaced sectors take before the copy, as they are: a move that
  // does not happen leaves them so.
  const uint32_t lent[2] = {towardEnd ? static_cast<uint32_t>(uint64_t{newStart} + n - 2) : newStart,
                            towardEnd ? static_cast<uint32_t>(uint64_t{newStart} + n - 1) : static_cast<uint32_t>(waiting)};
  if (int rc = ReadDiskSectors(disk_, lent[0], lent_, towardEnd ? 2 : 1)) return rc;
  if (!towardEnd) {
    if (int rc = ReadDiskSectors(disk_, lent[1], lent_ + kSectorBytes, 2)) return rc;
  }
  record_ = NewMoveRecord(p, newStart, kFinishSectorMove);
  record_.Progress = towardEnd ? static_cast<uint32_t>(n - 2) : 0;
  // The boot sector of an unformatted partition is not known to be one: it moves as it is.
  if ((p->Flags & kPiLogical) != 0) {
    record_.MoveFlags |= kMoveRecordLogical;
  } else if ((p->Flags & kPiUnformatted) == 0) {
    record_.MoveFlags |= kMoveRecordPatchHidden;
  }
  record_.DisplacedAt = static_cast<uint32_t>(waiting);
  record_.DisplacedSum = FinishChecksum(displaced_, sizeof displaced_);
  top_ = static_cast<uint32_t>(uint64_t{record_.PartitionStart} + record_.PartitionSects - 1);
  sealed_ = false;
  active_ = true;
  // Toward the end the top is free space of the new place and takes the record now. Toward the start the
  // displaced sectors go to free space in front of the old place, and the record into the first sector of
  // the widened entry (free space too) until the entry is marked.
  int rc;
  SectorBytes expected;
  uint8_t back[2 * kSectorBytes];
  EncodeFinishRecord(record_, expected.data());
  if (towardEnd) {
    rc = WriteSlot(top_);
    if (rc == kOk) rc = WriteSlot(top_ - 1);
    if (rc == kOk) rc = ReadDiskSectors(disk_, top_ - 1, back, 2);
    if (rc == kOk && (std::memcmp(back, expected.data(), kSectorBytes) != 0 ||
                      std::memcmp(back + kSectorBytes, expected.data(), kSectorBytes) != 0)) {
      rc = kCrcError;
    }
  } else {
    rc = WriteDiskSectors(disk_, record_.DisplacedAt, displaced_, 2);
    if (rc == kOk) rc = WriteRecordAt(newStart);
    if (rc == kOk) rc = ReadDiskSectors(disk_, record_.DisplacedAt, back, 2);
    if (rc == kOk && std::memcmp(back, displaced_, sizeof displaced_) != 0) rc = kCrcError;
    if (rc == kOk) rc = ReadDiskSectors(disk_, newStart, back, 1);
    if (rc == kOk && std::memcmp(back, expected.data(), kSectorBytes) != 0) rc = kCrcError;
  }
  if (rc != kOk) {
    // Nothing is marked yet: the move does not begin, and no copy of the record is left to mislead.
    DebugPrint("MoveRecord: the record cannot be written: %d\n", rc);
    (void)Withdraw();  // best effort: rc is the answer
  }
  return rc;
}

int MoveRecord::Withdraw() {
  if (!CopiesSectors()) return Clear();
  active_ = false;
  const FinishRecord& r = record_;
  if (MovesTowardEnd(r)) return WriteDiskSectors(disk_, top_ - 1, lent_, 2);
  // The volume's last sectors first: until they are back, the entry keeps every other system off.
  int rc = WriteDiskSectors(disk_, top_ - 1, displaced_, 2);
  if (rc == kOk) rc = WriteDiskSectors(disk_, r.NewStart, lent_, 1);
  const uint32_t waiting = r.OldStart - 2;
  if (rc == kOk) rc = WriteDiskSectors(disk_, waiting, lent_ + kSectorBytes, 2);
  return rc;
}

int MoveRecord::GiveBackVolumeSectors() {
  if (!CopiesSectors() || MovesTowardEnd(record_)) return kOk;
  return WriteDiskSectors(disk_, top_ - 1, displaced_, 2);
}

int MoveRecord::AfterMark() {
  if (!CopiesSectors() || MovesTowardEnd(record_)) return kOk;
  ++record_.Sequence;
  if (int rc = WriteSlot(top_)) return rc;
  return WriteSlot(top_ - 1);
}

int MoveRecord::WriteRecordAt(uint32_t sect) {
  SectorBytes sector;
  EncodeFinishRecord(record_, sector.data());
  return WriteDiskSectors(disk_, sect, sector.data(), 1);
}

// The displaced sectors written at their new place, then the record saying so: until the note is on the
// disk the record names the old place, which this write does not touch.
int MoveRecord::PlaceDisplaced(uint64_t at) {
  if (at == record_.DisplacedAt) return kOk;
  if (int rc = WriteDiskSectors(disk_, static_cast<uint32_t>(at), displaced_, 2)) return rc;
  record_.DisplacedAt = static_cast<uint32_t>(at);
  return Note(record_.Progress);
}

int MoveRecord::CopySectors(uint64_t most, const PieceHook& before) {
  const FinishRecord& r = record_;
  const uint64_t n = r.FinalSects, body = n - 2, distance = MoveDistance(r);
  const uint64_t oldStart = r.OldStart, newStart = r.NewStart;
  const bool overlapping = distance < n;
  const uint64_t piece = std::clamp<uint64_t>(most, 2, distance - kDisplacedRoom);
  HeapBlock<uint8_t> buffer;
  if (int rc = buffer.Allocate(std::min(piece, body) * kSectorBytes)) return rc;
  auto copy = [&](uint64_t at, uint64_t count) -> int {
    const RunCopy how{false, at == 0 && (r.MoveFlags & kMoveRecordPatchHidden) != 0, r.NewStart};
    return CopyRun(disk_, static_cast<uint32_t>(oldStart + at), static_cast<uint32_t>(newStart + at),
                     static_cast<uint32_t>(count), buffer.get(), how);
  };
  auto inTheWay = [&](uint64_t low, uint64_t high) { return r.DisplacedAt < high && r.DisplacedAt + 2 > low; };
  const uint64_t finalPlace = newStart + body;

  // A copy that does not overlap its source goes up from the start whichever way it moves; nothing is in
  // its way, and nothing needs a note, since it is started again from its beginning.
  if (!MovesTowardEnd(r) || !overlapping) {
    // (Toward the end a progress of 0 says the copy is complete: the sealed record has overwritten the old
    // place's first sector.)
    const uint64_t from = overlapping ? r.Progress : MovesTowardEnd(r) && r.Progress == 0 ? body : 0;
    for (uint64_t at = from; at < body;) {
      const uint64_t count = std::min(piece, body - at);
      const uint64_t low = newStart + at, high = low + count;
      const bool moveDisplaced = inTheWay(low, high);
      if (int rc = before(at, moveDisplaced || (overlapping && high > oldStart))) return rc;
      if (moveDisplaced) {
        // Into the part of the old place copied last, above the piece; apart from their final place.
        uint64_t to = oldStart + at - 2;
        if (!ApartOrSame(to, finalPlace)) to = oldStart + at - 5;
        if (int rc = PlaceDisplaced(to)) return rc;
      }
      if (int rc = copy(at, count)) return rc;
      at += count;
      if (overlapping) {
        if (int rc = Note(static_cast<uint32_t>(at))) return rc;
      }
    }
    return MovesTowardEnd(r) ? kOk : PlaceDisplaced(finalPlace);
  }
  for (uint64_t at = r.Progress; at > 0;) {
    const uint64_t count = std::min(piece, at);
    const uint64_t low = newStart + at - count, high = newStart + at;
    const bool moveDisplaced = inTheWay(low, high);
    if (int rc = before(body - at, moveDisplaced || (overlapping && low < oldStart + n))) return rc;
    // Into the part of the old place copied last, below the piece; never its first sector, which the
    // sealed record takes.
    if (moveDisplaced) {
      if (int rc = PlaceDisplaced(oldStart + at + 1)) return rc;
    }
    if (int rc = copy(at - count, count)) return rc;
    at -= count;
    if (overlapping) {
      if (int rc = Note(static_cast<uint32_t>(at))) return rc;
    }
  }
  return kOk;
}

int MoveRecord::SealTowardEnd() {
  if (!CopiesSectors() || !MovesTowardEnd(record_)) return kOk;
  // From here on the old place's first sector holds the record: the copy is complete and is not begun again.
  // (A copy that does not overlap noted nothing: the top says so first.)
  if (record_.Progress != 0) {
    if (int rc = Note(0)) return rc;
  }
  ++record_.Sequence;
  if (int rc = WriteRecordAt(record_.PartitionStart)) return rc;
  sealed_ = true;
  if (int rc = WriteDiskSectors(disk_, top_ - 1, displaced_, 2)) return rc;
  record_.DisplacedAt = top_ - 1;
  ++record_.Sequence;
  return WriteRecordAt(record_.PartitionStart);
}
