// The FAT-aware copy of a moving FAT partition. Only the reserved sectors, the FATs (the moved FAT
// written once, with every bad cluster of the new place marked), the root directory and the runs of
// clusters that hold data are copied. Toward the disk's start everything goes in ascending order, toward
// its end in descending order, in pieces no longer than the distance: every write then lands only on
// sectors of the old place that were already copied, so at every moment the data lie below a watermark
// in the new place and above it in the old one (mirrored toward the end), and a crash leaves them whole.
#include "engine/move/fat_move.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "engine/api/progress_records.h"
#include "engine/api/result_codes.h"
#include "engine/base/diagnostics.h"
#include "engine/base/heap.h"
#include "engine/base/le.h"
#include "engine/base/progress.h"
#include "engine/base/retry_io.h"
#include "engine/base/sector_access.h"
#include "engine/base/sector_bytes.h"
#include "engine/base/sector_staging.h"
#include "engine/fat/fat_io.h"
#include "engine/fat/fat_table.h"
#include "engine/fat/fat_update.h"
#include "engine/fat/fat_vacate_commit.h"
#include "engine/move/fat_move_run.h"
#include "engine/move/finish_move.h"
#include "engine/recovery/finish_record.h"
#include "engine/table/operation_session.h"
#include "engine/table/partition_list.h"
#include "engine/table/table_clone.h"
#include "engine/table/table_edit.h"

namespace {
// A run of clusters moves with one read and one write: at least 32 clusters, and as many more as fit in
// 4 MiB, since every write waits until it is on the disk.
constexpr uint32_t kLeastRunClusters = 32;
constexpr uint64_t kRunBytes = 4u << 20;

uint32_t& RunBytesSetting() {
  static uint32_t bytes = 0;
  return bytes;
}
}  // namespace

void SetFatMoveRunBytes(uint32_t bytes) { RunBytesSetting() = bytes; }

int MoveFatContents(int hDst, pi* dst, int hSrc, pi* src, MoveState* state, MoveRecord* record) {
  FatMoveRun run(hDst, dst, hSrc, src, state, record);
  return run.Run();
}

FatMoveRun::FatMoveRun(int hDst, pi* dst, int hSrc, pi* src, MoveState* state, MoveRecord* record)
    : hDst_(hDst), hSrc_(hSrc), dst_(dst), src_(src), state_(state), record_(record) {}

FatMoveRun::~FatMoveRun() = default;

namespace {

// The clusters the source empties for its bad targets are copied straight to free clusters; its FAT and
// directory writes are held and laid down in a window of their own (fat_vacate_commit.h), so that the
// source volume is clean after every write before the move's own window. A source with no sector for that
// window's record is refused before the emptying writes anything.
[[nodiscard]] int PrepareHeld(pi* p, pi* dst, int dstHandle, int srcHandle) {
  FatParms before{};
  int rc = LoadFat(p, &before);
  if (rc != kOk) {
    FreeFatParms(&before);
    return rc;
  }
  const std::vector<uint16_t> was(before.Fat.get(), before.Fat.get() + before.HighestCluster + 1u);
  FreeFatParms(&before);
  std::map<uint32_t, SectorStaging::Sector> held;
  FatParms after{};
  {
    SectorStaging staging(p);
    MoveState state = kMoveNothingPending;
    FatMoveRun run(dstHandle, dst, srcHandle, p, &state, nullptr);
    rc = run.Prepare([p](const FatParms& volume) { return VacateWindowPossible(p, volume); });
    if (rc == kOk && !staging.Held().empty()) rc = LoadFat(p, &after);
    held = staging.Held();
  }
  if (rc == kOk) rc = CommitHeldVacate(p, srcHandle, kFinishMoveVacate, held, was, after);
  FreeFatParms(&after);
  return rc;
}

}  // namespace

int PrepareFatMove(pi* p, uint32_t newStart) {
  if (p->FsKind != kKindFat || (p->Flags & kPiUnformatted) != 0) return kOk;
  ClonedPi dst;
  if (int rc = dst.Make(p)) return rc;
  dst->StartSect = newStart;
  dst->NumSects = p->OrigNumSects;
  SetGridFields(dst.get());
  int rc;
  {
    PartitionHandle dstHandle, srcHandle;
    rc = dstHandle.Open(dst.get());
    if (rc == kOk) rc = srcHandle.Open(p);
    if (rc == kOk) rc = PrepareHeld(p, dst.get(), dstHandle.Get(), srcHandle.Get());
  }
  return KeepFirst(rc, dst.Free());
}

int FatMoveRun::Prepare(EmptyingCheck mayEmpty) {
  mayEmpty_ = std::move(mayEmpty);
  *state_ = kMoveTableChanged;
  const int rc = Analyse();
  // The emptied clusters stay empty, but without this run's marks: the copy's own run lists the source's
  // bad clusters again and must find only those that were there before.
  RollBack();
  return rc;
}

int FatMoveRun::Analyse() {
  int rc = ReadFatBoot(hSrc_, src_, &parms_);
  if (rc == kOk) rc = LoadFatEntries(hSrc_, &parms_);
  if (rc != kOk) return rc;
  factor_ = parms_.BytesPerSect / kSectorBytes;
  newStart_ = dst_->StartSect;
  oldStart_ = src_->StartSect;
  sects_ = src_->OrigNumSects;
  towardEnd_ = newStart_ > oldStart_;
  distance_ = towardEnd_ ? newStart_ - oldStart_ : oldStart_ - newStart_;
  overlapping_ = distance_ < sects_;
  (void)StartProgressPhase(2, 0, 100);  // bounds in order

  rc = SurfaceTestDestination();
  if (rc == kOk) rc = ListOldBadSectors();
  // No bad sector may lie under the moved boot sector, FATs or root directory.
  if (rc == kOk && AnyBadBelow(parms_.FirstDataSect * factor_)) rc = kFatBadSectorInArea;
  if (rc == kOk) rc = CollectBadTargets();
  if (rc == kOk) rc = VacateBadTargets();
  return rc;
}

int FatMoveRun::Run() {
  *state_ = kMoveTableChanged;
  int rc = Analyse();
  if (rc == kOk) rc = ReadMovedFat();
  // From here on a finisher copies sector for sector, past unreadable sectors, and marks the clusters the
  // record lists as the moved FAT does; until the record says so, it makes this whole run again.
  if (rc == kOk && record_ != nullptr) rc = record_->CopyBegins(targets_.get(), targetCount_, RecordOnBadSector());
  if (rc == kOk) {
    (void)StartProgressPhase(3, 0, 95);  // bounds in order
    rc = CopyVolume();
  }
  if (rc != kOk) {
    if (*state_ == kMoveTableChanged) RollBack();
    return rc;
  }
  *state_ = kMoveNothingPending;
  return lostCode_;
}

bool FatMoveRun::IsUsed(uint32_t cluster) const {
  const uint16_t v = parms_.Fat[cluster];
  return v != kFatFree && v != kFatBad;
}

// One FAT copy of the moved volume, from the one FAT of the run: the marks of the source (bad clusters,
// clusters reserved while placing data) cleared, every cluster on a bad sector of the new place marked.
// The sectors of the copy past its last entry keep the source's bytes.
int FatMoveRun::ReadMovedFat() {
  const uint32_t bps = parms_.BytesPerSect, highest = parms_.HighestCluster;
  if (int rc = movedFat_.Allocate(uint64_t{parms_.SectsPerFat} * bps)) return rc;
  if (int rc = FatReadRun(hSrc_, static_cast<uint16_t>(bps), parms_.ReservedSects, parms_.SectsPerFat,
                          movedFat_.get())) {
    return rc;
  }
  HeapBlock<uint16_t> entries, scratch;
  if (int rc = entries.Allocate(highest + 1u)) return rc;
  if (int rc = scratch.Allocate(highest + 1u)) return rc;
  std::memcpy(entries.get(), parms_.Fat.get(), (highest + 1u) * sizeof(uint16_t));
  for (uint32_t c = 2; c <= highest; ++c) {
    if (entries[c] == kFatBad || entries[c] == kFatReserved) entries[c] = kFatFree;
  }
  for (uint32_t i = 0; i < targetCount_; ++i) {
    if (entries[targets_[i]] == kFatFree) {
      entries[targets_[i]] = kFatBad;
    } else {
      DebugPrint("Error marking bad sectors -- data in bad cluster\r\n");
    }
  }
  EncodeFatEntries(parms_, entries.get(), scratch.get(), movedFat_.get());
  return kOk;
}

int FatMoveRun::CopyVolume() {
  const uint32_t spc = parms_.SectsPerCluster;
  const uint64_t runBytes =
      RunBytesSetting() != 0 ? RunBytesSetting() : std::min<uint64_t>(kRunBytes, kvQueryCoreOpt() / 4);
  runClusters_ = static_cast<uint32_t>(std::min<uint64_t>(
      std::max<uint64_t>(kLeastRunClusters, runBytes / parms_.BytesPerCluster), ClusterCount(parms_)));
  pieceSects_ = runClusters_ * spc;
  // A piece never reaches further than the distance, so that a write never lands on sectors of the old
  // place that are still to be read, even when it is cut off in the middle.
  if (overlapping_) pieceSects_ = static_cast<uint32_t>(std::clamp<uint64_t>(distance_ / factor_, 1, pieceSects_));
  if (int rc = buffer_.Allocate(uint64_t{pieceSects_} * parms_.BytesPerSect)) return rc;

  if (!towardEnd_) {
    if (int rc = CopyReservedSectors()) return rc;
    if (int rc = CopyFats()) return rc;
    if (int rc = CopyRootDirectory()) return rc;
    return CopyClustersUpward();
  }
  if (int rc = CopyClustersDownward()) return rc;
  if (int rc = CopyRootDirectory()) return rc;
  if (int rc = CopyFats()) return rc;
  return CopyReservedSectors();
}

int FatMoveRun::CopyReservedSectors() { return CopyRange(0, parms_.ReservedSects, nullptr); }

int FatMoveRun::CopyRootDirectory() { return CopyRange(parms_.FirstRootSect, parms_.RootDirSects, nullptr); }

int FatMoveRun::CopyFats() {
  for (uint32_t k = 0; k < parms_.NumFats; ++k) {
    const uint32_t copy = towardEnd_ ? parms_.NumFats - 1 - k : k;
    if (int rc = CopyRange(parms_.ReservedSects + copy * uint32_t{parms_.SectsPerFat}, parms_.SectsPerFat,
                           movedFat_.get())) {
      return rc;
    }
  }
  return kOk;
}

int FatMoveRun::CopyClustersUpward() {
  const uint32_t highest = parms_.HighestCluster;
  uint32_t c = 2;
  for (;;) {
    while (c <= highest && !IsUsed(c)) ++c;
    if (c > highest) return kOk;
    ReportClusters(c - 2);
    // Free clusters inside a run go along; a bad one ends it, and free ones at its end are left out.
    uint32_t length = 1, used = 1;
    while (length < runClusters_ && c + length <= highest && parms_.Fat[c + length] != kFatBad) {
      ++length;
      if (IsUsed(c + length - 1)) used = length;
    }
    if (int rc = CopyRange(FirstSectorOfCluster(parms_, c), used * parms_.SectsPerCluster, nullptr)) return rc;
    c += used;
  }
}

int FatMoveRun::CopyClustersDownward() {
  const uint32_t highest = parms_.HighestCluster;
  uint32_t top = highest;
  for (;;) {
    while (top >= 2 && !IsUsed(top)) --top;
    if (top < 2) return kOk;
    ReportClusters(highest - top);
    uint32_t length = 1, used = 1;
    while (length < runClusters_ && top >= length + 2 && parms_.Fat[top - length] != kFatBad) {
      ++length;
      if (IsUsed(top - length + 1)) used = length;
    }
    const uint32_t bottom = top - used + 1;
    if (int rc = CopyRange(FirstSectorOfCluster(parms_, bottom), used * parms_.SectsPerCluster, nullptr)) return rc;
    top = bottom - 1;
  }
}

void FatMoveRun::ReportClusters(uint32_t done) {
  const uint64_t total = ClusterCount(parms_);
  // No Cancel offered.
  (void)ReportProgress(static_cast<uint32_t>(total == 0 ? 100 : uint64_t{done} * 100 / total), kProgressChanged);
}

// The sectors [first, first + count) in pieces, in the order of the move's direction.
int FatMoveRun::CopyRange(uint32_t first, uint32_t count, const uint8_t* fromMemory) {
  const uint32_t bps = parms_.BytesPerSect;
  const uint32_t pieces = count == 0 ? 0 : (count + pieceSects_ - 1) / pieceSects_;
  for (uint32_t k = 0; k < pieces; ++k) {
    const uint32_t index = towardEnd_ ? pieces - 1 - k : k;
    const uint32_t offset = index * pieceSects_;
    const uint32_t n = std::min(pieceSects_, count - offset);
    const uint8_t* memory = fromMemory != nullptr ? fromMemory + uint64_t{offset} * bps : nullptr;
    if (int rc = CopyPiece(first + offset, n, memory)) return rc;
  }
  return kOk;
}

bool FatMoveRun::TouchesOldPlace(uint32_t first, uint32_t count) const {
  const uint64_t from = newStart_ + uint64_t{first} * factor_;
  const uint64_t to = from + uint64_t{count} * factor_;
  return from < oldStart_ + sects_ && to > oldStart_;
}

// One piece: read from the source (or taken from memory), written at the new place. Before the point of
// no return a sector that cannot be read or written fails the move, which the caller then undoes; after
// it the sector is logged (an unreadable one written as zeros, never as older bytes) and the copy goes on.
int FatMoveRun::CopyPiece(uint32_t first, uint32_t count, const uint8_t* fromMemory) {
  const uint32_t bps = parms_.BytesPerSect;
  const uint8_t* out = fromMemory;
  auto keep = [this](int rc) {
    if (*state_ == kMoveTableChanged) return rc;
    if (lostCode_ == kOk) lostCode_ = rc;
    return static_cast<int>(kOk);
  };
  const bool patchHidden = first == 0 && (src_->Flags & kPiLogical) == 0;
  if (out == nullptr && kvFatPlannedCopy(hSrc_, first, hDst_, first, count, *state_ != kMoveTableChanged)) {
    // A finish worked out in memory: the piece is one step of its plan, the patched boot sector another.
    if (*state_ == kMoveTableChanged && TouchesOldPlace(first, count)) *state_ = kMoveOldPlaceOverwritten;
    if (patchHidden) {
      if (int rc = kvFatRead(hDst_, 0, buffer_.get(), 1)) return rc;
      PutLe32(buffer_.get(), kHiddenSectsOffset, static_cast<uint32_t>(newStart_));
      if (int rc = kvFatWrite(hDst_, 0, buffer_.get(), 1)) return rc;
    }
    return NotePiece(first, count);
  }
  if (out == nullptr) {
    const int rc = ReadRetry(hSrc_, first, buffer_.get(), count, bps, [this](uint32_t s, int code) {
      DebugPrint("Sector %lu of the moved volume cannot be read: %d%s\n", static_cast<unsigned long>(s), code,
                 *state_ == kMoveTableChanged ? "" : "; written as zeros");
    });
    if (rc != kOk && keep(rc) != kOk) return rc;
    if (patchHidden) PutLe32(buffer_.get(), kHiddenSectsOffset, static_cast<uint32_t>(newStart_));
    out = buffer_.get();
  }
  if (*state_ == kMoveTableChanged && TouchesOldPlace(first, count)) *state_ = kMoveOldPlaceOverwritten;
  const int rc = WriteRetry(hDst_, first, out, count, bps, [](uint32_t s, int code) {
    DebugPrint("Sector %lu of the moved volume cannot be written: %d\n", static_cast<unsigned long>(s), code);
  });
  if (rc != kOk && keep(rc) != kOk) return rc;
  return NotePiece(first, count);
}

// The piece is on the disk: the record may now say so. A note that cannot be written stops the copy, since
// the record's older note is a safe place to start again only up to the next piece.
int FatMoveRun::NotePiece(uint32_t first, uint32_t count) {
  if (record_ == nullptr || !record_->NeedsNotes()) return kOk;
  const uint64_t progress = uint64_t{towardEnd_ ? first : first + count} * factor_;
  return record_->Note(static_cast<uint32_t>(progress));
}
