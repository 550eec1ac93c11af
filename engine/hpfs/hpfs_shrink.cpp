// Shrinking an HPFS volume. Every change before the commit is a move inside the old volume, and every one
// reaches the disk inside a marked window (hpfs_move_window.h): a crash leaves the old volume whole, with
// some structures moved, or a marked partition whose finish makes it so. The cut area is verified empty
// before the commit, whose own window gives the new size; from the commit on nothing stops the shrink.
#include "engine/hpfs/hpfs_shrink.h"

#include <optional>

#include "engine/api/result_codes.h"
#include "engine/base/diagnostics.h"
#include "engine/base/progress.h"
#include "engine/base/volume_locks.h"
#include "engine/hpfs/hpfs_check.h"
#include "engine/hpfs/hpfs_meta_cache.h"
#include "engine/hpfs/hpfs_meta_prefetch.h"
#include "engine/hpfs/hpfs_move_window.h"
#include "engine/hpfs/hpfs_space.h"
#include "engine/table/operation_session.h"

namespace {

constexpr uint32_t kShrinkProgressFlags = kProgressCancelAllowed | kProgressChanged;
constexpr uint32_t kOddBandBit = 0x4000;

[[nodiscard]] int Logged(const char* step, int rc) {
  if (rc != kOk) DebugPrint("%s failed: %d\n", step, rc);
  return rc;
}

[[nodiscard]] int Report(uint32_t percent) { return ReportProgress(percent, kShrinkProgressFlags); }

[[nodiscard]] int CheckVolume(pi* p, int handle, HpfsVolumeState& volume, HpfsRelocator* relocator) {
  HpfsCheckStats stats{};
  return CheckLoadedHpfsVolume(handle, volume, &stats, p->FileCount, relocator);
}

class HpfsShrink {
 public:
  HpfsShrink(pi* p, uint32_t requested, HpfsVolumeState& volume)
      : p_(p), requested_(requested), newSize_(requested & ~3u), v_(volume), session_(p) {}

  [[nodiscard]] int Run() {
    (void)SetProgressWeights(12, 25, 50, 13);  // the weights sum to 100
    (void)StartProgressPhase(1, 0, 100);  // bounds in order
    if (int rc = Report(0)) return rc;
    if (requested_ < p_->UsedSects) return kBelowUsedSects;
    if (int rc = Logged("OperationSession::Begin()", session_.Begin())) return rc;
    handle_ = session_.Handle();
    int rc = Steps();
    // Whatever the window still holds is dropped: the disk keeps the volume the last window left.
    window_.reset();
    const int media = RedetermineMedia(handle_, "HPFS");
    if (rc == kOk) rc = media;
    const int ended = session_.End();
    if (rc == kOk) rc = ended;
    if (rc == kOk) (void)ProgressDone();  // the change is done: a Cancel changes nothing now
    return rc;
  }

 private:
  [[nodiscard]] int Steps() {
    // Under the hold, the volume's metadata is read once, in disk order, for the loader and the opening
    // check; the relocating walks and the closing check find it in this cache, which every write of the
    // shrink keeps up to date.
    HpfsMetaCacheScope metadata(handle_);
    PrefetchHpfsMetadata(handle_);
    if (int rc = Logged("LoadHpfsVolume()", LoadHpfsVolume(handle_, p_->NumSects, &v_))) return rc;
    if (HpfsSparesInUse(v_)) {
      DebugPrint("ShrinkHpfs: hot fixes or spare dirblks are in use\n");
      return kHpfsHotFixesActive;
    }
    oldSize_ = v_.SectsOnVol();
    if (int rc = Logged("GetHpfsCheckInfo()", CheckVolume(p_, handle_, v_, nullptr))) return rc;

    (void)StartProgressPhase(2, 0, 30);  // bounds in order
    HpfsRoverAllocator allocator(v_);
    allocator.Init(oldSize_);
    if (int rc = Logged("CheckShrinkRoom()", CheckRoom(allocator))) return rc;
    HpfsRelocator relocator(handle_, v_);
    relocator.SetShrinkLimit(newSize_);
    relocator.UseExtentCache();
    uint32_t notMoved = 0;
    HpfsRelocationPasses passes(relocator, allocator, newSize_, &notMoved);
    if (int rc = Report(5)) return rc;
    if (int rc = Logged("OpenWindow()", OpenWindow())) return rc;
    relocator.UseWindow(&*window_);
    if (int rc = Logged("RelocateHpfs()", passes.RelocateAll(0))) return rc;
    if (int rc = Logged("CommitMoves()", window_->CommitMoves())) return rc;
    if (int rc = Report(100)) return rc;
    (void)StartProgressPhase(2, 30, 100);  // bounds in order
    if (notMoved != 0) {
      if (int rc = Logged("RelocatePass()", RelocatePass(p_, passes, 2, 30, 100))) return rc;
      if (int rc = Logged("CommitMoves()", window_->CommitMoves())) return rc;
      if (int rc = Report(95)) return rc;
      if (int rc = Logged("RelocateLastBitmap()", passes.RelocateLastBitmap(false))) return rc;
      if (int rc = Logged("CommitMoves()", window_->CommitMoves())) return rc;
    }
    if (int rc = Report(100)) return rc;
    (void)StartProgressPhase(3, 0, 100);  // bounds in order
    (void)StartProgressPhase(3, 3, 73);  // bounds in order

    relocator.ClearForbiddenRanges();
    if (int rc = relocator.AddForbiddenRange(newSize_, oldSize_ - newSize_)) return rc;
    // An odd last band keeps its bitmap block in the new volume's last 4 sectors.
    if (((newSize_ - 1) & kOddBandBit) != 0) {
      if (int rc = relocator.AddForbiddenRange(newSize_ - 4, 4)) return rc;
    }
    if (int rc = Logged("RelocateCheck()", RelocateCheck(p_, relocator))) return rc;
    if (int rc = Logged("CommitMoves()", window_->CommitMoves())) return rc;
    (void)StartProgressPhase(3, 0, 100);  // bounds in order
    if (int rc = Report(73)) return rc;
    if (int rc = Logged("RelocateLastBitmap()", passes.RelocateLastBitmap(true))) return rc;

    // The last band's bitmap block goes with the commit's window; nothing is placed after it.
    if (int rc = Report(76)) return rc;
    window_->ReleaseRecordSector();
    HeapBlock<uint32_t> badList;
    if (int rc = Logged("ReadBadBlockList()", ReadBadBlockList(handle_, v_, &badList))) return rc;
    if (int rc = Logged("VerifyCutArea()", VerifyCutArea(v_, newSize_, badList.get()))) return rc;
    if (int rc = Logged("TrimBadBlockList()", TrimBadBlockList(handle_, v_, newSize_))) return rc;
    std::vector<uint32_t> droppedHotFixes;
    if (int rc = Logged("PrepareHotFixMap()", PrepareHotFixMap(handle_, v_, newSize_, &droppedHotFixes))) return rc;

    // The point of no return: the new size is committed and the shrink runs to its end.
    if (int rc = Report(79)) return rc;
    block_.emplace();
    session_.TellSystemOnEnd(true);
    if (int rc = Logged("CommitHpfsShrink()",
                        CommitHpfsShrink(*window_, v_, requested_, newSize_, droppedHotFixes))) {
      return rc;
    }
    window_.reset();
    (void)Report(85);  // past the point of no return: no Cancel
    (void)StartProgressPhase(4, 0, 100);  // bounds in order
    if (int rc = Logged("VerifyShrunkEnd()", VerifyShrunkEnd(p_, handle_, v_, newSize_))) return rc;
    (void)Report(90);  // past the point of no return: no Cancel
    (void)StartProgressPhase(4, 90, 100);  // bounds in order
    if (int rc = Logged("GetHpfsCheckInfo()", CheckVolume(p_, handle_, v_, nullptr))) return rc;
    (void)StartProgressPhase(4, 0, 100);  // bounds in order
    return kOk;
  }

  // Every window's record goes to the partition's last sector: a band's bitmap block there moves off it
  // first (in one write that nothing can cut in two); the window keeps it free from then on.
  [[nodiscard]] int OpenWindow() {
    const uint32_t recordAt = p_->NumSects - 1;
    if (recordAt < v_.SectsOnVol() && !SectorIsFree(v_, recordAt)) {
      if (int rc = MoveBitmapOffRecord(handle_, v_, recordAt)) return rc;
    }
    window_.emplace(handle_, v_);
    return window_->Open();
  }

  // Before anything is written: the structures past the new end fit into the free sectors below it, and a
  // directory band that reaches past it has a free run of its new size below it. Else 1033, untouched.
  [[nodiscard]] int CheckRoom(HpfsRoverAllocator& allocator) {
    HeapBlock<uint32_t> badList;
    if (int rc = ReadBadBlockList(handle_, v_, &badList)) return rc;
    const uint32_t past = UsedPastNewEnd(v_, newSize_, badList.get(), nullptr);
    uint32_t freeBelow = CountFreeBits(v_.Bitmaps.get(), 0, newSize_);
    if (((newSize_ - 1) & kOddBandBit) != 0) freeBelow -= CountFreeBits(v_.Bitmaps.get(), newSize_ - 4, 4);
    if (past > freeBelow) {
      DebugPrint("  %lu sectors past the new end, %lu free below it\n", static_cast<unsigned long>(past),
                 static_cast<unsigned long>(freeBelow));
      return kHpfsCannotShrink;
    }
    if (static_cast<uint64_t>(v_.DirBandFirst()) + v_.DirBandSects() <= newSize_) return kOk;
    allocator.SetLimit(newSize_ - 1);
    allocator.SetRover(0, false);
    uint32_t run = 0;
    const int found = allocator.Alloc(&run, HpfsDirBandSize(newSize_), kAllocContiguous | kAllocAligned);
    allocator.SetLimit(oldSize_ - 1);
    if (found != kOk) DebugPrint("  No room below the new end for the directory band\n");
    return found == kOk ? kOk : kHpfsCannotShrink;
  }

  pi* p_;
  uint32_t requested_;
  uint32_t newSize_;
  uint32_t oldSize_ = 0;
  HpfsVolumeState& v_;
  OperationSession session_;
  int handle_ = -1;
  std::optional<HpfsMoveWindow> window_;
  // From the commit to the end of the operation no report offers Cancel.
  std::optional<CancelBlock> block_;
};

}  // namespace

int RelocateCheck(pi* p, HpfsRelocator& relocator) {
  return CheckVolume(p, relocator.Handle(), relocator.Volume(), &relocator);
}

int RelocatePass(pi* p, HpfsRelocationPasses& passes, uint8_t phase, uint32_t low, uint32_t high) {
  const uint32_t mid = low + (high - low) * 70 / 100;
  (void)StartProgressPhase(phase, low, mid);  // low <= mid <= high
  if (int rc = RelocateCheck(p, passes.Relocator())) return rc;
  (void)StartProgressPhase(phase, mid, high);  // low <= mid <= high
  uint32_t notMoved = 0;
  HpfsRelocationPasses round(passes.Relocator(), passes.Allocator(), passes.NewSize(), &notMoved);
  if (int rc = round.RelocateAll(passes.NewSize())) return rc;
  return notMoved != 0 ? kHpfsCannotShrink : kOk;
}

int ShrinkHpfs(pi* p, uint32_t requestedSize, HpfsVolumeState& volume) {
  return HpfsShrink(p, requestedSize, volume).Run();
}
