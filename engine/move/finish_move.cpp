#include "engine/move/finish_move.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/api/result_codes.h"
#include "engine/base/diagnostics.h"
#include "engine/base/heap_block.h"
#include "engine/base/le.h"
#include "engine/base/retry_io.h"
#include "engine/base/sector_access.h"
#include "engine/base/sector_bytes.h"
#include "engine/fat/dual_boot_files.h"
#include "engine/fat/fat_params.h"
#include "engine/fat/fat_table.h"
#include "engine/fat/fat_update.h"
#include "engine/move/partition_movers.h"
#include "engine/move/run_copy.h"
#include "engine/table/partition_list.h"
#include "engine/table/table_clone.h"
#include "engine/table/table_edit.h"
#include "engine/table/table_entry.h"
#include "engine/table/table_navigation.h"
#include "engine/table/unformatted_type.h"

namespace {

// The most sectors one step of the finishing copy moves (4 MiB), as the move's own copy.
constexpr uint64_t kMostFinishSects = 8192;

// Whether the volume holds nothing at offset (512-byte sectors from its start): a sector in a free cluster
// or past the last cluster.
bool HoldsNoData(const FatParms& parms, uint64_t offset) {
  const uint64_t sect = offset / (parms.BytesPerSect / kSectorBytes);
  if (sect < parms.FirstDataSect) return false;
  if (sect >= parms.TotalSects) return true;
  const uint32_t cluster = ClusterOfSector(parms, static_cast<uint32_t>(sect));
  return cluster > parms.HighestCluster || parms.Fat[cluster] == kFatFree;
}

bool TowardEnd(const FinishRecord& r) { return MovesTowardEnd(r); }
uint64_t Distance(const FinishRecord& r) { return MoveDistance(r); }

}  // namespace

FinishRecord NewMoveRecord(const pi* p, uint32_t newStart, uint32_t operation) {
  const uint64_t n = p->NumSects, oldStart = p->StartSect;
  const uint64_t distance = newStart > oldStart ? newStart - oldStart : oldStart - newStart;
  FinishRecord r;
  r.Operation = operation;
  r.PartitionStart = static_cast<uint32_t>(std::min<uint64_t>(oldStart, newStart));
  r.PartitionSects = static_cast<uint32_t>(distance + n);
  r.FinalSects = static_cast<uint32_t>(n);
  r.OldType = p->SysType;
  const PartitionType moved = TypeAtPlace(p, newStart, n);
  r.FinalType = moved.Type;
  r.FinalFsKind = moved.Kind;
  r.OldVolumeSects = r.NewVolumeSects = static_cast<uint32_t>(n);
  r.OldStart = p->StartSect;
  r.NewStart = newStart;
  // What the move found decides what its finish must leave, whatever the old place holds by then.
  if ((p->Flags & kPiUnformatted) != 0) r.MoveFlags = kMoveRecordUnformatted;
  return r;
}

int MoveRecord::Begin(pi* p, int handle, uint32_t newStart) {
  active_ = false;
  sealed_ = false;
  // The volumes the FAT-aware copy moves; every other partition is copied sector for sector.
  if (p->FsKind != kKindFat || (p->Flags & kPiUnformatted) != 0) return BeginSectorMove(p, newStart);
  if (!IsFinishableFatType(p->SysType)) return kOk;
  const uint64_t n = p->NumSects, oldStart = p->StartSect;
  const uint64_t distance = newStart > oldStart ? newStart - oldStart : oldStart - newStart;
  if (n < 3 || distance < 2) return kOk;
  FatParms parms{};
  int rc = ReadFatBoot(handle, p, &parms);
  if (rc == kOk) rc = LoadFatEntries(handle, &parms);
  const bool room = rc == kOk && HoldsNoData(parms, n - 2) && HoldsNoData(parms, n - 1);
  bool badClusters = false;
  for (uint32_t c = 2; rc == kOk && c <= parms.HighestCluster; ++c) badClusters = badClusters || parms.Fat[c] == kFatBad;
  FreeFatParms(&parms);
  if (rc == kOk && !room && !badClusters) {
    // Data reach the volume's last two sectors: it moves sector for sector instead, with the record that
    // keeps those sectors aside. (The FAT-aware copy alone moves a volume past bad sectors.)
    DebugPrint("MoveRecord: data in the volume's last sectors; it moves sector for sector\n");
    return BeginSectorMove(p, newStart);
  }
  if (!room) {
    DebugPrint("MoveRecord: no room for the finish record (%d); the move goes on without one\n", rc);
    return kOk;
  }
  disk_ = p->Disk;
  record_ = NewMoveRecord(p, newStart, kFinishMove);
  record_.Progress = newStart > oldStart ? static_cast<uint32_t>(n) : 0;
  record_.MoveFlags |= ((p->Flags & kPiLogical) != 0 ? kMoveRecordLogical : kMoveRecordPatchHidden) | kMoveRecordUnchecked;
  top_ = static_cast<uint32_t>(uint64_t{record_.PartitionStart} + record_.PartitionSects - 1);
  SectorBytes expected;
  uint8_t back[2 * kSectorBytes];
  EncodeFinishRecord(record_, expected.data());
  const bool written = WriteSlot(top_) == kOk && WriteSlot(top_ - 1) == kOk &&
                       ReadDiskSectors(disk_, top_ - 1, back, 2) == kOk &&
                       std::memcmp(back, expected.data(), kSectorBytes) == 0 &&
                       std::memcmp(back + kSectorBytes, expected.data(), kSectorBytes) == 0;
  if (written) {
    active_ = true;
    return kOk;
  }
  // Sectors in free space that do not take the record: the move goes on as before, without one. A copy
  // left there would lead a finisher astray once the copy has begun, so it must go, or the move does not
  // begin.
  DebugPrint("MoveRecord: the record cannot be written at %lu\n", static_cast<unsigned long>(top_));
  const uint8_t zeros[2 * kSectorBytes] = {};
  return WriteDiskSectors(disk_, top_ - 1, zeros, 2);
}

int MoveRecord::Resume(const pi* p, const FinishRecord& record) {
  disk_ = p->Disk;
  record_ = record;
  top_ = static_cast<uint32_t>(uint64_t{record.PartitionStart} + record.PartitionSects - 1);
  active_ = true;
  sealed_ = false;
  if (record.Operation != kFinishSectorMove) return kOk;
  if (int rc = ReadDiskSectors(disk_, record.DisplacedAt, displaced_, 2)) return rc;
  if (FinishChecksum(displaced_, sizeof displaced_) != record.DisplacedSum) {
    DebugPrint("FinishInterruptedMove: the displaced sectors at %lu do not match the record\n",
               static_cast<unsigned long>(record.DisplacedAt));
    return kNotSupported;
  }
  return kOk;
}

bool MoveRecord::NeedsNotes() const { return active_ && Distance(record_) < record_.FinalSects; }

int MoveRecord::WriteSlot(uint32_t sect) {
  SectorBytes sector;
  EncodeFinishRecord(record_, sector.data());
  return WriteDiskSectors(disk_, sect, sector.data(), 1);
}

int MoveRecord::Note(uint32_t progress) {
  if (!active_) return kOk;
  ++record_.Sequence;
  record_.Progress = progress;
  // The copy that holds the older sequence: the newer one stays whole whatever this write leaves.
  return WriteSlot(record_.Sequence % 2 == 0 ? top_ : top_ - 1);
}

int MoveRecord::CopyBegins(const uint16_t* targets, uint32_t count, bool underRecord) {
  if (!active_ || record_.Operation != kFinishMove) return kOk;
  if (count > FinishRecord::kMostBadTargets || underRecord) {
    DebugPrint("MoveRecord: %lu clusters to mark bad; the move goes on without a record\n",
               static_cast<unsigned long>(count));
    return Clear();
  }
  record_.BadTargetCount = count;
  std::copy(targets, targets + count, record_.BadTargets);
  record_.MoveFlags &= ~uint32_t{kMoveRecordUnchecked};
  if (int rc = WriteSlot(top_)) return rc;
  return WriteSlot(top_ - 1);
}

int MoveRecord::Clear() {
  if (!active_) return kOk;
  active_ = false;
  uint8_t zeros[2 * kSectorBytes] = {};
  if (record_.Operation == kFinishSectorMove) {
    if (sealed_) return WriteDiskSectors(disk_, record_.PartitionStart, zeros, 1);
    if (!TowardEnd(record_)) return WriteDiskSectors(disk_, top_ - 1, displaced_, 2);
  }
  return WriteDiskSectors(disk_, top_ - 1, zeros, 2);
}

namespace {

// The rest of the copy, sector for sector, in the move's own order and in pieces no longer than the
// distance, each noted when it is on the disk. The record's two sectors hold no data and stay as they are.
[[nodiscard]] int CopyRest(const pi* p, MoveRecord* note) {
  const FinishRecord& r = note->Record();
  const uint64_t n = r.FinalSects, end = n - 2;
  const uint64_t piece = std::min(Distance(r), kMostFinishSects);
  const bool pastBad = r.BadTargetCount != 0;
  HeapBlock<uint8_t> buffer;
  if (int rc = buffer.Allocate(piece * kSectorBytes)) return rc;
  // After a move that met bad sectors, a sector that cannot be read is written as zeros and one that cannot
  // be written is passed over: they lie in clusters that hold nothing.
  auto copy = [&](uint64_t at, uint64_t count) -> int {
    const RunCopy how{pastBad, at == 0 && (r.MoveFlags & kMoveRecordPatchHidden) != 0, r.NewStart};
    return CopyRun(p->Disk, static_cast<uint32_t>(r.OldStart + at), static_cast<uint32_t>(r.NewStart + at),
                     static_cast<uint32_t>(count), buffer.get(), how);
  };
  if (!TowardEnd(r)) {
    for (uint64_t at = r.Progress; at < end;) {
      const uint64_t count = std::min(piece, end - at);
      if (int rc = copy(at, count)) return rc;
      at += count;
      if (int rc = note->Note(static_cast<uint32_t>(at))) return rc;
    }
    return kOk;
  }
  for (uint64_t high = std::min<uint64_t>(r.Progress, end); high > 0;) {
    const uint64_t count = std::min(piece, high);
    high -= count;
    if (int rc = copy(high, count)) return rc;
    if (int rc = note->Note(static_cast<uint32_t>(high))) return rc;
  }
  return kOk;
}

// The FAT of a move that met bad sectors, as the move makes it (fat_move.cpp): no cluster of the source's
// marks is bad or reserved any more, and every listed cluster that holds nothing is marked bad.
[[nodiscard]] int MarkBadTargets(int handle, const pi* moved, const FinishRecord& r) {
  FatParms parms{};
  int rc = ReadFatBoot(handle, moved, &parms);
  if (rc == kOk) rc = LoadFatEntries(handle, &parms);
  if (rc == kOk) {
    for (uint32_t c = 2; c <= parms.HighestCluster; ++c) {
      if (parms.Fat[c] == kFatBad || parms.Fat[c] == kFatReserved) parms.Fat[c] = kFatFree;
    }
    for (uint32_t i = 0; i < r.BadTargetCount; ++i) {
      const uint16_t c = r.BadTargets[i];
      if (c >= 2 && c <= parms.HighestCluster && parms.Fat[c] == kFatFree) parms.Fat[c] = kFatBad;
    }
    rc = UpdateFat(handle, parms);
  }
  FreeFatParms(&parms);
  return rc;
}

// The moved volume's FAT marks (after a move that met bad sectors) and its Dual Boot files with its new
// boot sector fields, as at the end of the move's copy.
[[nodiscard]] int PatchDualBootFilesAt(const pi* p, const FinishRecord& r) {
  ClonedPi moved;
  if (int rc = moved.Make(p)) return rc;
  moved->StartSect = r.NewStart;
  moved->NumSects = r.FinalSects;
  SetGridFields(moved.get());
  int rc;
  {
    PartitionHandle handle;
    rc = handle.Open(moved.get());
    if (rc == kOk && r.BadTargetCount != 0) rc = MarkBadTargets(handle.Get(), moved.get(), r);
    SectorBytes boot;
    if (rc == kOk) rc = kvLogRead(handle.Get(), 0, boot.data(), 1);
    // A partition of a FAT type that holds no FAT volume (unformatted, as the list tells it) has no files.
    const bool formatted = HasBootSignature(boot.data()) || HoldsFatParameterBlock(boot.data());
    if (rc == kOk && formatted) rc = UpdateDualBootFiles(boot.data(), handle.Get(), moved.get());
  }
  return KeepFirst(rc, moved.Free());
}

}  // namespace

int CheckMoveFinishable(const pi* p, const FinishRecord& r, std::string* why) {
  const bool logical = (r.MoveFlags & kMoveRecordLogical) != 0;
  if (((p->Flags & kPiLogical) != 0) != logical) {
    *why = logical ? "its record moves a logical partition, and the entry is a primary one"
                   : "its record moves a primary partition, and the entry is a logical one";
    return kTableBad;
  }
  // A move gives a primary volume's boot sector its new start as hidden sectors, and copies every other
  // partition's first sector as it is.
  const bool unformatted = (r.MoveFlags & kMoveRecordUnformatted) != 0;
  if (((r.MoveFlags & kMoveRecordPatchHidden) != 0) != (!logical && !unformatted)) {
    *why = logical || unformatted ? "its record would change the hidden sectors of a volume whose move keeps them"
                                  : "its record would leave a moved primary volume's hidden sectors as they were";
    return kTableBad;
  }
  if (unformatted && r.Operation == kFinishMove) {
    *why = "its record copies a FAT volume by its clusters and says that the partition held none";
    return kTableBad;
  }
  const DiskInfo* disk = p->Disk;
  const uint32_t track = disk->SectsPerTrack;
  if (track == 0) {
    *why = "the disk gives no track size";
    return kTableBad;
  }
  if (logical && Distance(r) < track) {
    *why = "the move is shorter than a track, and the partition's new extended boot record would lie inside it";
    return kOverlap;
  }
  if (TowardEnd(r) || p->StartSect != r.OldStart) return kOk;
  uint64_t low = r.NewStart, high = r.OldStart;  // [low, high) becomes part of the entry
  uint32_t others = kClassPrimary | kClassExtended | kClassLogical | kClassEpbr;
  if (logical) {
    const pi* ext = disk->ExtendedPi;
    if (ext == nullptr || low < uint64_t{ext->StartSect} + track) {
      *why = "the partition's new extended boot record would lie outside the extended partition";
      return kOverlap;
    }
    low -= track;   // the new EPBR
    high -= track;  // the partition's own EPBR stays where it is until the new one is written
    others = kClassLogical | kClassEpbr;
  } else if (low < track) {
    *why = "the move reaches into the disk's first track";
    return kOverlap;
  }
  if (const pi* q = FindPiInRange(disk->FirstPi, static_cast<uint32_t>(low), static_cast<uint32_t>(high - 1), others)) {
    *why = std::string("the move reaches over ") +
           (q->FsKind == kKindEpbr ? "the extended boot record" : "the partition") + " at sector " +
           std::to_string(q->StartSect);
    return kOverlap;
  }
  return kOk;
}

namespace {


// The rest of a move that copies every sector: the entry is marked and widened over both places.
[[nodiscard]] int FinishSectorMove(pi* p, const FinishRecord& record, MoveRecord* note) {
  const uint32_t n = record.FinalSects;
  const auto noHook = [](uint64_t, bool) { return static_cast<int>(kOk); };
  if (!MovesTowardEnd(record)) {
    // The top holds the record again before the first piece overwrites the entry's first sector.
    if (int rc = note->AfterMark()) return rc;
    if (int rc = note->CopySectors(kMostFinishSects, noHook)) return rc;
    if (record.FinalFsKind == kKindFat) {
      if (int rc = PatchDualBootFilesAt(p, record)) return rc;
    }
    if (int rc = NarrowOntoNewPlace(p, record.NewStart, n, record.FinalType, record.FinalFsKind)) return rc;
    return note->Clear();
  }
  if (int rc = note->CopySectors(kMostFinishSects, noHook)) return rc;
  if (record.FinalFsKind == kKindFat) {
    if (int rc = PatchDualBootFilesAt(p, record)) return rc;
  }
  if (int rc = note->SealTowardEnd()) return rc;
  int listRc = kOk;
  if (int rc = SwitchToNewPlace(p, record.NewStart, n, record.FinalType, record.FinalFsKind, &listRc)) return rc;
  return KeepFirst(note->Clear(), listRc);
}

}  // namespace

int NarrowOntoNewPlace(pi* p, uint32_t newStart, uint32_t n, uint8_t type, uint8_t kind) {
  if ((p->Flags & kPiLogical) != 0) return ResizeTableEntryAndType(p, n, type, kind);
  return RewriteTableEntryAndType(p, newStart, uint64_t{newStart} + n, type, kind);
}

int SwitchToNewPlace(pi* p, uint32_t newStart, uint32_t n, uint8_t type, uint8_t kind, int* listRc) {
  if ((p->Flags & kPiLogical) == 0) return RewriteTableEntryAndType(p, newStart, uint64_t{newStart} + n, type, kind);
  // The new EPBR takes the partition's own type, and the chain reaches it with one write.
  const uint8_t markedType = p->SysType, markedKind = p->FsKind, markedFlags2 = p->Flags2;
  p->SysType = type;
  p->FsKind = kind;
  p->Flags2 &= static_cast<uint8_t>(~kPi2InProgressType);
  int rc = MoveLogical(p, newStart, n);
  if (rc == kOk) rc = KeepFirstEpbr(p, listRc);
  if (rc != kOk) {
    p->SysType = markedType;
    p->FsKind = markedKind;
    p->Flags2 = markedFlags2;
  }
  return rc;
}

// A FAT move cut off before its copy began (its bad sectors not yet dealt with): the whole FAT-aware copy,
// as the move makes it, between the widened entry and a record of the other place.
[[nodiscard]] int RedoFatCopy(pi* p, const FinishRecord& r, MoveRecord* note) {
  ClonedPi other;
  if (int rc = other.Make(p)) return rc;
  const uint8_t kind = p->FsKind, flags = p->Flags;
  for (pi* q : {p, other.get()}) {
    q->FsKind = r.FinalFsKind;
    q->Flags &= static_cast<uint8_t>(~kPiUnformatted);
    q->OrigNumSects = r.FinalSects;
  }
  other->StartSect = TowardEnd(r) ? r.NewStart : r.OldStart;
  other->NumSects = r.FinalSects;
  SetGridFields(other.get());
  MoveState state = kMoveNothingPending;
  const int rc = TowardEnd(r) ? CopyPartitionData(other.get(), p, &state, note)
                              : CopyPartitionData(p, other.get(), &state, note);
  p->FsKind = kind;
  p->Flags = flags;
  return KeepFirst(rc, other.Free());
}

// The rest of the copy from the record: all of it when the move had not begun to copy, else sector for
// sector from the noted progress.
[[nodiscard]] int CopyRemainder(pi* p, const FinishRecord& r, MoveRecord* note) {
  if ((r.MoveFlags & kMoveRecordUnchecked) != 0) return RedoFatCopy(p, r, note);
  return CopyRest(p, note);
}

int FinishInterruptedMove(pi* p, const FinishRecord& record) {
  MoveRecord note;
  if (int rc = note.Resume(p, record)) return rc;
  const bool logical = (record.MoveFlags & kMoveRecordLogical) != 0;
  std::string why;
  if (CheckMoveFinishable(p, record, &why) != kOk) return kNotSupported;
  if (record.Operation == kFinishSectorMove) return FinishSectorMove(p, record, &note);
  const uint32_t n = record.FinalSects;
  const uint64_t low = std::min(record.OldStart, record.NewStart);
  const uint64_t widenedSects = uint64_t{std::max(record.OldStart, record.NewStart)} + n - low;
  if (!TowardEnd(record)) {
    // Marked but not widened yet: the entry reaches over the new place first, as the move would have done.
    if (p->StartSect == record.OldStart) {
      const int rc = logical ? MoveLogical(p, record.NewStart, static_cast<uint32_t>(widenedSects))
                             : RewriteTableEntry(p, record.NewStart, low + widenedSects);
      if (rc != kOk) return rc;
    }
    if (int rc = CopyRemainder(p, note.Record(), &note)) return rc;
    if (int rc = PatchDualBootFilesAt(p, record)) return rc;
    if (int rc = NarrowOntoNewPlace(p, record.NewStart, n, record.FinalType, record.FinalFsKind)) return rc;
    return note.Clear();
  }
  // Toward the end the entry is narrowed to the new place only once the copy is complete; the new place's
  // top sectors hold the record.
  if (p->StartSect != record.NewStart) {
    if (int rc = CopyRemainder(p, note.Record(), &note)) return rc;
    if (int rc = PatchDualBootFilesAt(p, record)) return rc;
    const int rc = logical ? MoveLogical(p, record.NewStart, n)
                           : RewriteTableEntry(p, record.NewStart, uint64_t{record.NewStart} + n);
    if (rc != kOk) return rc;
  }
  // A logical partition's chain reaches its new EPBR before the mark goes, as in the move.
  int listRc = kOk;
  if (logical) {
    if (int rc = KeepFirstEpbr(p, &listRc)) return rc;
  }
  if (int rc = SetTypeByte(p, record.FinalType, record.FinalFsKind)) return rc;
  if (int rc = note.Clear()) return rc;
  return listRc;
}
