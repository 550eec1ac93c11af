// Shrinking an HPFS volume. Until the commit every move is a complete relocation inside the old volume and
// the partition table and boot sector keep the old size, so the volume can be left at any step before it;
// the cut area is verified empty before the commit, and from the commit on nothing stops the shrink.
#include "engine/hpfs/hpfs_shrink.h"

#include <optional>

#include "engine/api/result_codes.h"
#include "engine/base/diagnostics.h"
#include "engine/base/progress.h"
#include "engine/base/volume_locks.h"
#include "engine/hpfs/hpfs_check.h"
#include "engine/hpfs/hpfs_meta_cache.h"
#include "engine/hpfs/hpfs_space.h"
#include "engine/table/operation_session.h"

namespace {

constexpr uint32_t kShrinkProgressFlags = kProgressCancelAllowed | kProgressChanged;
constexpr uint32_t kOddBandBit = 0x4000;

int Logged(const char* step, int rc) {
  if (rc != kOk) DebugPrint("%s failed: %d\n", step, rc);
  return rc;
}

int Report(uint32_t percent) { return ReportProgress(percent, kShrinkProgressFlags); }

int CheckVolume(pi* p, int handle, HpfsVolumeState& volume, HpfsRelocator* relocator) {
  HpfsCheckStats stats{};
  return CheckLoadedHpfsVolume(handle, volume, &stats, p->FileCount, relocator);
}

class HpfsShrink {
 public:
  HpfsShrink(pi* p, uint32_t requested, HpfsVolumeState& volume)
      : p_(p), requested_(requested), newSize_(requested & ~3u), v_(volume), session_(p) {}

  int Run() {
    SetProgressWeights(12, 25, 50, 13);
    StartProgressPhase(1, 0, 100);
    if (int rc = Report(0)) return rc;
    if (requested_ < p_->UsedSects) return kBelowUsedSects;
    if (HpfsSparesInUse(v_)) {
      DebugPrint("ShrinkHpfs: hot fixes or spare dirblks are in use\n");
      return kHpfsHotFixesActive;
    }
    if (int rc = Logged("OperationSession::Begin()", session_.Begin())) return rc;
    handle_ = session_.Handle();
    int rc = Steps();
    if (rc != kOk && dirtyMarked_ && !pastMoves_ && (rc == kHpfsCannotShrink || rc == kCancelled)) {
      // Refused or cancelled between two moves: the volume is whole again.
      Logged("MarkDirty()", MarkDirty(false));
    }
    const int media = RedetermineMedia(handle_, "HPFS");
    if (rc == kOk) rc = media;
    const int ended = session_.End();
    if (rc == kOk) rc = ended;
    if (rc == kOk) ProgressDone();
    return rc;
  }

 private:
  int Steps() {
    // The opening check reads the volume's metadata once, in disk order; the relocating walks and the
    // closing check find it in this cache, which every write of the shrink keeps up to date.
    HpfsMetaCacheScope metadata(handle_);
    if (int rc = Logged("LoadHpfsVolume()", LoadHpfsVolume(handle_, p_->NumSects, &v_))) return rc;
    oldSize_ = v_.SectsOnVol();
    if (int rc = Logged("GetHpfsCheckInfo()", CheckVolume(p_, handle_, v_, nullptr))) return rc;

    StartProgressPhase(2, 0, 30);
    HpfsRoverAllocator allocator(v_);
    allocator.Init(oldSize_);
    if (int rc = Logged("CheckShrinkRoom()", CheckRoom(allocator))) return rc;
    HpfsRelocator relocator(handle_, v_);
    relocator.SetShrinkLimit(newSize_);
    relocator.UseExtentCache();
    uint32_t notMoved = 0;
    HpfsRelocationPasses passes(relocator, allocator, newSize_, &notMoved);
    if (int rc = Report(5)) return rc;
    // A crash between a move's taking of its new place and the freeing of its old one leaves sectors that
    // nothing owns: the volume is marked dirty, as a system that was not shut down, so that its disk
    // checker gives them back at its next start.
    if (int rc = Logged("MarkDirty()", MarkDirty(true))) return rc;
    if (int rc = Logged("RelocateHpfs()", passes.RelocateAll(0))) return rc;
    if (int rc = Report(100)) return rc;
    StartProgressPhase(2, 30, 100);
    if (notMoved != 0) {
      if (int rc = Logged("RelocatePass()", RelocatePass(p_, passes, 2, 30, 100))) return rc;
      if (int rc = Report(95)) return rc;
      if (int rc = Logged("RelocateLastBitmap()", passes.RelocateLastBitmap(false))) return rc;
    }
    if (int rc = Report(100)) return rc;
    StartProgressPhase(3, 0, 100);
    StartProgressPhase(3, 3, 73);

    relocator.ClearForbiddenRanges();
    if (int rc = relocator.AddForbiddenRange(newSize_, oldSize_ - newSize_)) return rc;
    // An odd last band keeps its bitmap block in the new volume's last 4 sectors.
    if (((newSize_ - 1) & kOddBandBit) != 0) {
      if (int rc = relocator.AddForbiddenRange(newSize_ - 4, 4)) return rc;
    }
    if (int rc = Logged("RelocateCheck()", RelocateCheck(p_, relocator))) return rc;
    StartProgressPhase(3, 0, 100);
    if (int rc = Report(73)) return rc;
    if (int rc = Logged("RelocateLastBitmap()", passes.RelocateLastBitmap(true))) return rc;

    if (int rc = Report(76)) return rc;
    HeapBlock<uint32_t> badList;
    if (int rc = Logged("ReadBadBlockList()", ReadBadBlockList(handle_, v_, &badList))) return rc;
    if (int rc = Logged("VerifyCutArea()", VerifyCutArea(v_, newSize_, badList.get()))) return rc;
    if (int rc = Logged("TrimBadBlockList()", TrimBadBlockList(handle_, v_, newSize_))) return rc;

    // The point of no return: the new size is committed and the shrink runs to its end.
    if (int rc = Report(79)) return rc;
    pastMoves_ = true;
    block_.emplace();
    session_.TellSystemOnEnd(true);
    std::vector<uint32_t> droppedHotFixes;
    if (int rc = Logged("PrepareHotFixMap()", PrepareHotFixMap(handle_, v_, newSize_, &droppedHotFixes))) return rc;
    // The commit gives back every old place and writes the spare block with the flag as it was before the
    // shrink, in its one window.
    SetDirtyFlag(wasDirty_);
    if (int rc = Logged("CommitHpfsShrink()",
                        CommitHpfsShrink(p_, session_, v_, requested_, newSize_, droppedHotFixes))) {
      return rc;
    }
    Report(85);
    StartProgressPhase(4, 0, 100);
    if (int rc = Logged("VerifyShrunkEnd()", VerifyShrunkEnd(p_, handle_, v_, newSize_))) return rc;
    Report(90);
    StartProgressPhase(4, 90, 100);
    if (int rc = Logged("GetHpfsCheckInfo()", CheckVolume(p_, handle_, v_, nullptr))) return rc;
    StartProgressPhase(4, 0, 100);
    return kOk;
  }

  void SetDirtyFlag(bool dirty) {
    HpfsSpareBlock spare = v_.SpareBlock();
    spare.SetFlags(static_cast<uint8_t>(dirty ? spare.Flags() | kSpareDirty : spare.Flags() & ~kSpareDirty));
  }

  // Marks the volume dirty, or puts the flag back as it was, with the bitmaps written first.
  int MarkDirty(bool on) {
    if (on) wasDirty_ = (v_.SpareBlock().Flags() & kSpareDirty) != 0;
    if (int rc = FlushBitmaps(handle_, v_)) return rc;
    SetDirtyFlag(on || wasDirty_);
    dirtyMarked_ = on;
    return WriteSuperSpare(handle_, &v_);
  }

  // Before anything is written: the structures past the new end fit into the free sectors below it, and a
  // directory band that reaches past it has a free run of its new size below it. Else 1033, untouched.
  int CheckRoom(HpfsRoverAllocator& allocator) {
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
  bool wasDirty_ = false;
  bool dirtyMarked_ = false;
  bool pastMoves_ = false;  // the commit has begun: the flag stays until its window writes the spare block
  // From the commit to the end of the operation no report offers Cancel.
  std::optional<CancelBlock> block_;
};

}  // namespace

int RelocateCheck(pi* p, HpfsRelocator& relocator) {
  return CheckVolume(p, relocator.Handle(), relocator.Volume(), &relocator);
}

int RelocatePass(pi* p, HpfsRelocationPasses& passes, uint8_t phase, uint32_t low, uint32_t high) {
  const uint32_t mid = low + (high - low) * 70 / 100;
  StartProgressPhase(phase, low, mid);
  if (int rc = RelocateCheck(p, passes.Relocator())) return rc;
  StartProgressPhase(phase, mid, high);
  uint32_t notMoved = 0;
  HpfsRelocationPasses round(passes.Relocator(), passes.Allocator(), passes.NewSize(), &notMoved);
  if (int rc = round.RelocateAll(passes.NewSize())) return rc;
  return notMoved != 0 ? kHpfsCannotShrink : kOk;
}

int ShrinkHpfs(pi* p, uint32_t requestedSize, HpfsVolumeState& volume) {
  return HpfsShrink(p, requestedSize, volume).Run();
}
