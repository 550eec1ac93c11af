// Growing an HPFS volume in place.
//
// The order of the writes is what makes an interruption survivable:
//  - the partition reaches its new end in memory only while the added sectors are read and the journal is
//    laid down there: the table entry keeps its size, and the partition the old volume;
//  - the added sectors are read once, and everything the grow takes (its bad sectors, the record's sector,
//    the new bitmap blocks and list, the bad-block list's new blocks, the hot-fix area) is placed in memory
//    before the first write of the volume, so that a full volume is refused with nothing written;
//  - every sector the grow rewrites lies in the finish journal first (finish_record.h), in sectors that
//    neither the old nor the new volume uses; only then does the entry take its new size and the
//    in-progress type, in one write, the journal is copied to its places, the old type byte comes back and
//    the record is cleared. A grow cut off inside that window is finished by copying the journal again.
// Cancel is offered by the first check and the surface test only.
#include "engine/hpfs/hpfs_grow.h"

#include <cstring>
#include <optional>
#include <vector>

#include "engine/api/result_codes.h"
#include "engine/base/diagnostics.h"
#include "engine/base/progress.h"
#include "engine/base/sector_bytes.h"
#include "engine/base/volume_locks.h"
#include "engine/hpfs/hpfs_boot_sector.h"
#include "engine/hpfs/hpfs_check.h"
#include "engine/hpfs/hpfs_check_info.h"
#include "engine/hpfs/hpfs_io.h"
#include "engine/hpfs/hpfs_meta_cache.h"
#include "engine/hpfs/hpfs_space.h"
#include "engine/recovery/finish_record.h"
#include "engine/recovery/finish_window.h"
#include "engine/table/operation_session.h"
#include "engine/table/table_edit.h"

namespace {

// The partition record has its new size in memory while it lives, so that the handle allows the accesses
// past the old end before the entry grows.
class NewEndInMemory {
 public:
  NewEndInMemory(pi* p, uint32_t sects) : p_(p), was_(p->NumSects) { p_->NumSects = sects; }
  ~NewEndInMemory() { p_->NumSects = was_; }
  NewEndInMemory(const NewEndInMemory&) = delete;
  NewEndInMemory& operator=(const NewEndInMemory&) = delete;

 private:
  pi* p_;
  uint32_t was_;
};

[[nodiscard]] int Logged(const char* step, int rc) {
  if (rc != kOk) DebugPrint("%s failed: %d\n", step, rc);
  return rc;
}

class HpfsGrow {
 public:
  HpfsGrow(pi* p, uint32_t requestedSize, HpfsVolumeState& volume)
      : p_(p), requested_(requestedSize), last_(requestedSize - 1), volume_(volume), session_(p), alloc_(volume) {}

  [[nodiscard]] int Run() {
    if (int rc = Logged("OperationSession::Begin()", session_.Begin())) return rc;
    handle_ = session_.Handle();
    // Filled under the hold by the first check, read by the loader after it and kept true by every write,
    // so that the final check reads the volume's metadata from memory.
    HpfsMetaCacheScope metadata(handle_);
    (void)SetProgressWeights(20, 50, 10, 20);  // the weights sum to 100
    (void)StartProgressPhase(1, 0, 100);  // bounds in order
    if (int rc = Logged("GetHpfsCheckInfo()", GetHpfsCheckInfo(p_, nullptr))) return rc;
    (void)StartProgressPhase(2, 0, 100);  // bounds in order
    if (int rc = ReportProgress(5, kProgressCancelAllowed | kProgressChanged)) return rc;
    // The volume as it is under the lock.
    volume_.Release();
    if (int rc = Logged("LoadHpfsVolume()", LoadHpfsVolume(handle_, p_->NumSects, &volume_))) return rc;
    // Replaced sectors and spare dirblks in use would not survive the new hot-fix map.
    if (HpfsSparesInUse(volume_)) return Logged("GrowHpfs()", kHpfsHotFixesActive);
    oldSects_ = volume_.SectsOnVol();
    if (requested_ <= uint64_t{oldSects_} + 4) return kOk;
    oldType_ = p_->SysType;

    if (int rc = TestAddedSectors()) return rc;
    if (int rc = Plan()) return rc;
    // The point of no return: from here on the grow runs to its end.
    CancelBlock block;
    session_.TellSystemOnEnd(true);
    if (int rc = Window()) return rc;
    (void)ReportProgress(100, kProgressChanged);  // no Cancel offered
    const int media = RedetermineMedia(handle_, "HPFS");
    (void)StartProgressPhase(4, 0, 100);  // bounds in order
    if (int rc = Logged("GetHpfsCheckInfo()", GetHpfsCheckInfo(p_, nullptr))) return rc;
    (void)ProgressDone();  // past the point of no return: no Cancel
    return media;
  }

 private:
  [[nodiscard]] int TestAddedSectors() {
    const NewEndInMemory newEnd(p_, requested_);
    (void)StartProgressPhase(2, 5, 100);  // bounds in order
    if ((volume_.SpareBlock().Flags() & kSpareSkipSurfaceTest) == 0) {
      const int rc =
          TestSectors(handle_, oldSects_, requested_ - oldSects_, bad_.Fresh(), 2, 5, 100, kProgressCancelAllowed);
      if (rc != kOk) return Logged("TestSectors()", rc);
    }
    bool lastBad = false;
    ForEachBadSector(bad_.get(), [&](uint32_t sector) {
      DebugPrint("Bad sector: %lu\n", static_cast<unsigned long>(sector));
      lastBad = lastBad || sector == last_;
    });
    // The record of the window lies in the last sector: it must be readable.
    SectorBytes sector;
    if (lastBad) return Logged("ReadKvSector()", kKvSectorBad);
    return Logged("ReadKvSector()", HpfsRead(handle_, last_, 1, sector.data()));
  }

  // The new volume in memory and every sector it rewrites in the journal; the disk is not touched.
  [[nodiscard]] int Plan() {
    (void)StartProgressPhase(3, 0, 100);  // bounds in order
    const uint32_t oldBytes = volume_.BandCount * kHpfsBitmapBlockBytes;
    oldBitmaps_.assign(volume_.Bitmaps.get(), volume_.Bitmaps.get() + oldBytes);

    const uint32_t sects = requested_ & ~3u;
    HpfsSuperBlock super = volume_.SuperBlock();
    super.SetSectsOnVol(sects);
    super.SetFunctionalVersion(sects > kHpfsSmallVolumeLimit ? 3 : 2);
    if (int rc = Logged("GrowBitmaps()", GrowBitmaps(volume_, oldSects_, sects))) return rc;
    // The bad sectors and the record's sector are taken before anything is placed.
    TakeBadSectors(volume_, bad_.get());
    const bool lastInside = last_ < sects;
    if (lastInside) {
      if (int rc = TakeSectors(volume_, last_, 1)) return rc;
    }
    std::memset(volume_.DirBandDirty, 0, sizeof volume_.DirBandDirty);
    alloc_.Init(sects);

    const HpfsSectorSink sink = [this](JournalTarget kind, uint32_t at, uint32_t count, const uint8_t* bytes) {
      return journal_.Add(kind, at, count, bytes);
    };
    if (int rc = Logged("MergeBadSectors()", MergeBadSectors(handle_, volume_, alloc_, bad_.get(), sink))) return rc;
    (void)ReportProgress(30, kProgressChanged);  // no Cancel offered
    if (int rc = Logged("GrowBitmapList()", GrowBitmapList(volume_, alloc_, oldSects_, sink))) return rc;
    (void)ReportProgress(50, kProgressChanged);  // no Cancel offered
    if (int rc = Logged("ResizeHotFixes()", ResizeHotFixes(handle_, volume_, alloc_, &sink))) return rc;
    if (lastInside) {
      if (int rc = FreeSectors(volume_, last_, 1)) return rc;
    }

    for (uint32_t b = 0; b < volume_.BandCount; ++b) {
      if (!volume_.BandDirty[b]) continue;
      const uint8_t* bits = volume_.Bitmaps.get() + static_cast<size_t>(b) * kHpfsBitmapBlockBytes;
      if (int rc = journal_.Add(JournalTarget::kHpfsBitmap, volume_.BitmapLsns[b], kHpfsBitmapBlockSects, bits)) {
        return rc;
      }
    }
    StoreHpfsChecksums(volume_.Super, volume_.Spare);
    if (int rc = journal_.Add(JournalTarget::kHpfsSuperBlock, kHpfsSuperSect, 1, volume_.Super)) return rc;
    if (int rc = journal_.Add(JournalTarget::kHpfsSpareBlock, kHpfsSpareSect, 1, volume_.Spare)) return rc;
    SetHpfsBootTotalSects(volume_.Boot, requested_);
    if (int rc = journal_.Add(JournalTarget::kHpfsBootSector, kHpfsBootSect, 1, volume_.Boot)) return rc;
    (void)ReportProgress(70, kProgressChanged);  // no Cancel offered
    return Logged("JournalPlace()", JournalPlace(journal_.Sectors(), &journalFirst_));
  }

  // Free in the new volume and in the old one (or past its end), below the record, and not bad: a place
  // where the journal overwrites nothing either volume holds.
  [[nodiscard]] int JournalPlace(uint32_t count, uint32_t* first) const {
    const uint32_t sects = volume_.SectsOnVol();
    uint32_t run = 0;
    for (uint64_t s = (last_ < sects ? last_ : sects); s-- > kHpfsSystemAreaSects;) {
      const bool oldFree = s >= oldSects_ || TestBit(oldBitmaps_.data(), s);
      if (oldFree && SectorIsFree(volume_, static_cast<uint32_t>(s))) {
        if (++run == count) {
          *first = static_cast<uint32_t>(s);
          return kOk;
        }
      } else {
        run = 0;
      }
    }
    return kFatNoFreeClusters;
  }
  static bool TestBit(const uint8_t* map, uint64_t i) { return (map[i / 8] >> (i % 8)) & 1; }

  [[nodiscard]] int Window() {
    FinishRecord record;
    record.Operation = kFinishHpfsGrow;
    record.FinalSects = requested_;
    record.OldType = oldType_;
    record.FinalType = oldType_;  // a hidden volume stays hidden
    record.FinalFsKind = kKindHpfs;
    record.OldVolumeSects = oldSects_;
    record.NewVolumeSects = volume_.SectsOnVol();
    // Until the mark the entry keeps its size and the partition the old volume.
    {
      const NewEndInMemory newEnd(p_, requested_);
      if (int rc = Logged("WriteFinishJournal()", journal_.Write(handle_, journalFirst_, &record))) return rc;
    }
    (void)ReportProgress(80, kProgressChanged);  // no Cancel offered
    if (int rc = Logged("MarkFinishWindow()", MarkFinishWindow(p_, requested_))) return rc;
    if (int rc = Logged("ReplayFinishJournal()", ReplayFinishJournal(handle_, record))) return rc;
    (void)ReportProgress(90, kProgressChanged);  // no Cancel offered
    return Logged("EndFinishWindow()", EndFinishWindow(p_, handle_, record));
  }

  pi* p_;
  uint32_t requested_;
  uint32_t last_;
  HpfsVolumeState& volume_;
  OperationSession session_;
  HpfsRoverAllocator alloc_;
  int handle_ = -1;
  uint32_t oldSects_ = 0;
  uint8_t oldType_ = 0;
  OwnedBadSectorList bad_;
  std::vector<uint8_t> oldBitmaps_;
  FinishJournal journal_{kFinishHpfsGrow};
  uint32_t journalFirst_ = 0;
};

}  // namespace

int GrowHpfs(pi* p, uint32_t requestedSize, HpfsVolumeState& volume) {
  HpfsGrow grow(p, requestedSize, volume);
  return grow.Run();
}
