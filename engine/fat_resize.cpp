// Growing or shrinking a FAT partition in place.
//
// The order of the writes is what makes an interruption survivable:
//  - everything that moves data (emptying the clusters the new system area or the new end cuts off) runs
//    first, inside the old layout, where each write leaves a whole volume;
//  - a growing partition's table entry grows before its file system does, and the sectors it gains are
//    read once before the volume takes them;
//  - from the first write that leaves the volume unreadable (the shifted start clusters) to the last one
//    (the new FAT), the partition carries the in-progress type 0x3C, and everything written in that window
//    lies in the finish journal first, so that the resize can be finished from any point inside it;
//  - a shrinking file system's new boot sector is written before its table entry shrinks, so the file
//    system never reaches past its partition; the entry shrinks last, once the record is gone.
// Cancel is offered only during the first check and the surface test; once the table entry is final, no
// answer of the front end stops the resize.
#include <algorithm>
#include <cstring>
#include <optional>

#include "engine/diagnostics.h"
#include "engine/dual_boot_files.h"
#include "engine/fat_io.h"
#include "engine/fat_check.h"
#include "engine/fat_resize.h"
#include "engine/fat_resize_geometry.h"
#include "engine/fat_resize_rewrite.h"
#include "engine/fat_table.h"
#include "engine/fat_vacate.h"
#include "engine/finish_record.h"
#include "engine/heap_block.h"
#include "engine/library.h"
#include "engine/operation_session.h"
#include "engine/progress.h"
#include "engine/result_codes.h"
#include "engine/sector_access.h"
#include "engine/surface_test.h"
#include "engine/table_edit.h"

namespace {

constexpr int kResizeCheckFlags = 0x112;
constexpr int kShiftFlags = 0x10E10;
constexpr int kFinalCheckResultAccepted = 25;

int Logged(const char* step, int rc) {
  if (rc != kOk) DebugPrint("%s failed: %d\n", step, rc);
  return rc;
}

class FatResize {
 public:
  FatResize(pi* p, uint32_t newSize) : p_(p), newSize_(newSize), session_(p), handle_(-1) {}

  int Run() {
    if (int rc = Logged("OperationSession::Begin()", session_.Begin())) return rc;
    handle_ = session_.Handle();
    SetProgressWeights(10, 70, 10, 10);
    StartProgressPhase(1, 0, 100);
    if (int rc = Logged("CheckDisk()", CheckDisk(p_, &old_, &stats_, kResizeCheckFlags))) return rc;
    ReportProgress(100, kProgressChanged);
    if (int rc = Plan()) return rc;
    block_.emplace();
    if (int rc = Vacate()) return rc;
    if (int rc = Logged("BuildShiftedFat()", BuildShiftedFat(old_, plan_, PartitionSectsAfter(), &neu_))) return rc;
    if (int rc = GrowTableAndTest()) {
      RestoreTable();
      return rc;
    }
    // The point of no return: from here on the resize runs to its end.
    block_.emplace();
    session_.TellSystemOnEnd(true);
    if (int rc = Rewrite()) return rc;
    return FinalCheck();
  }

 private:
  uint32_t PartitionSectsAfter() const { return newSize_ > p_->NumSects ? newSize_ : p_->NumSects; }

  int Plan() {
    uint32_t inUse = 0;
    if (int rc = Logged("CountRootEntries()", CountRootEntries(handle_, old_, &inUse))) return rc;
    if (int rc = Logged("ComputeFatGeometry()", PlanFatResize(old_, inUse, newSize_, &plan_))) return rc;
    FatClusterTally tally;
    if (int rc = tally.Count(old_)) return rc;
    // Everything that can refuse the resize is known here, before the first write, the room of the finish
    // journal included.
    if (int rc = PlanJournalRoom(old_, plan_, tally, stats_.DirClusters, PartitionSectsAfter(),
                                 &journal_)) {
      return Logged("PlanJournalRoom()", rc);
    }
    if (int rc = CheckPlanRoom(plan_, tally, old_.HighestCluster, journal_)) return Logged("ResizeFat()", rc);
    grows_ = plan_.New.Total > old_.TotalSects;
    StartProgressPhase(2, 0, grows_ ? 2 : 100);
    return kOk;
  }

  // Marks the free clusters first .. last reserved, so that no vacated data land there; *marked lists them.
  void SetAside(uint32_t first, uint32_t last, std::vector<uint16_t>* marked) {
    for (uint32_t c = first; c <= last && c <= old_.HighestCluster; ++c) {
      if (old_.Fat[c] == kFatFree) {
        old_.Fat[c] = kFatReserved;
        marked->push_back(static_cast<uint16_t>(c));
      }
    }
  }
  void GiveBack(std::vector<uint16_t>* marked) {
    for (uint16_t c : *marked) old_.Fat[c] = kFatFree;
    marked->clear();
  }

  int Vacate() {
    DebugPrint("\nStarting Fat Vacate");
    const uint32_t oldHighest = old_.HighestCluster;
    const bool keep = plan_.KeepFrom > 2, cut = plan_.CutFrom <= oldHighest;
    // The finish journal's place stays empty (past the new end the vacating empties it anyway).
    std::vector<uint16_t> journalPlace;
    SetAside(journal_.First, std::min(journal_.Last, plan_.CutFrom - 1), &journalPlace);
    if (keep) {
      // The clusters past the new end are no place for what leaves the new system area.
      std::vector<uint16_t> setAside;
      if (cut) SetAside(plan_.CutFrom, oldHighest, &setAside);
      const int rc = FatVacate(handle_, &old_, 2, plan_.KeepFrom - 1);
      GiveBack(&setAside);
      if (rc != kOk) {
        GiveBack(&journalPlace);
        return rc;
      }
      if (int reserve = Logged("ReserveClusters()", ReserveClusters(&old_, 2, plan_.KeepFrom - 1))) return reserve;
      ReportProgress(50, kProgressChanged);
    }
    if (cut) {
      if (int rc = FatVacate(handle_, &old_, plan_.CutFrom, oldHighest)) return rc;
    }
    GiveBack(&journalPlace);
    if (keep) ReleaseClusters(&old_, 2, plan_.KeepFrom - 1);
    ReportProgress(100, kProgressChanged);
    // The check reads back what the vacating wrote.
    FreeFatParms(&old_);
    return Logged("CheckDisk()", CheckDisk(p_, &old_, &stats_, kResizeCheckFlags));
  }

  int GrowTableAndTest() {
    oldSize_ = p_->NumSects;
    if (newSize_ > p_->NumSects) {
      if (int rc = Logged("ResizeTableEntry()", ResizeTableEntry(p_, newSize_))) return rc;
      tableGrown_ = true;
    }
    if (!grows_) return kOk;
    const uint32_t from = old_.TotalSects, count = plan_.New.Total - old_.TotalSects;
    BadSectorList* list = nullptr;
    block_.reset();
    int rc = TestSectors(handle_, from, count, &list, 2, 2, 100, kProgressCancelAllowed);
    block_.emplace();
    if (rc == kOk) {
      ForEachBadSector(list, [&](uint32_t sector) {
        const uint32_t cluster = ClusterOfSector(neu_, sector);
        DebugPrint("Bad sector: %ld  (cluster %d)\n", static_cast<long>(sector), static_cast<int>(cluster));
        if (sector >= neu_.FirstDataSect && cluster <= neu_.HighestCluster && neu_.Fat[cluster] == kFatFree) {
          neu_.Fat[cluster] = kFatBad;
        }
      });
    }
    FreeBadSectorList(&list);
    if (rc != kOk) return Logged("TestSectors()", rc);
    ReportProgress(100, kProgressChanged);
    return kOk;
  }

  void RestoreTable() {
    if (tableGrown_) Logged("ResizeTableEntry()", ResizeTableEntry(p_, oldSize_));
  }

  // Everything the marked window writes goes through the finish journal (finish_record.h): gathered in
  // memory, laid down in free sectors at the partition's end, and only then copied to its places while the
  // partition carries the in-progress type, so that a finisher can complete the resize from any point.
  int Rewrite() {
    StartProgressPhase(3, 0, 100);
    FinishJournal journal;
    if (int rc = GatherRewrite(&journal)) return rc;
    FinishRecord record;
    record.Operation = kFinishFatResize;
    record.FinalSects = newSize_;
    record.OldType = p_->SysType;
    record.FinalType = NewTypeByte(neu_, p_->SysType);
    record.FinalFsKind = kKindFat;
    record.OldVolumeSects = old_.TotalSects;
    record.NewVolumeSects = neu_.TotalSects;
    uint32_t first = 0;
    if (int rc = Logged("JournalPlace()", JournalPlace(journal.Sectors(), &first))) return rc;
    if (int rc = Logged("WriteFinishJournal()", journal.Write(handle_, first, &record))) return rc;
    if (int rc = Logged("SetTypeByte()", session_.Mark(p_))) return rc;
    if (int rc = Logged("ReplayFinishJournal()", ReplayFinishJournal(handle_, record))) return rc;
    if (int rc = Logged("CloseFinishWindow()", CloseFinishWindow(p_, handle_, record))) return rc;
    ReportProgress(100, kProgressChanged);
    if (int rc = Logged("UpdateDualBootFiles()", UpdateDualBootFiles(neu_.Boot, handle_, p_))) return rc;
    return kOk;
  }

  // The new volume's structures, in the order they are written: the directories whose first clusters
  // shift, the root directory at its new place, the boot sector, every copy of the FAT.
  int GatherRewrite(FinishJournal* journal) {
    const uint32_t bps = neu_.BytesPerSect;
    const uint32_t rootSects = std::max(old_.RootDirSects, neu_.RootDirSects);
    HeapBlock<uint8_t> root;
    if (int rc = root.Allocate(uint64_t{rootSects} * bps)) return rc;
    std::memset(root.get(), 0, uint64_t{rootSects} * bps);
    if (int rc = FatReadRun(handle_, bps, old_.FirstRootSect, old_.RootDirSects, root.get())) return rc;
    if (plan_.Shift != 0) {
      const int32_t shift = plan_.Shift;
      const uint16_t newHighest = neu_.HighestCluster;
      const FatEntryCallback shiftEntry = [shift, newHighest](int, FatParms*, const char*, DirEntry& entry, int* changed) {
        return ShiftStartCluster(entry, shift, newHighest, changed);
      };
      const uint32_t oldRoot = old_.FirstRootSect;
      const FatDirectorySink sink = [&](uint32_t at, uint32_t count, const uint8_t* bytes) -> int {
        if (at >= oldRoot && at < oldRoot + old_.RootDirSects) {
          std::memcpy(root.get() + uint64_t{at - oldRoot} * bps, bytes, uint64_t{count} * bps);
          return kOk;
        }
        return journal->Add(at, count, bytes);
      };
      if (int rc = Logged("CheckDisk()", CheckDisk(p_, &old_, &stats_, kShiftFlags, shiftEntry, sink))) {
        return rc;
      }
    }
    if (int rc = journal->Add(neu_.FirstRootSect, neu_.RootDirSects, root.get())) return rc;
    uint8_t boot[kSectorBytes];
    if (int rc = BootSectorImage(handle_, neu_, boot)) return rc;
    if (int rc = journal->Add(0, 1, boot)) return rc;
    HeapBlock<uint8_t> fat;
    if (int rc = FatImage(neu_, &fat)) return rc;
    if (int rc = journal->Add(neu_.ReservedSects, neu_.SectsPerFat, fat.get())) return rc;
    for (uint32_t copy = 1; copy < neu_.NumFats; ++copy) {
      journal->AddCopyOfLast(neu_.ReservedSects + copy * uint32_t{neu_.SectsPerFat});
    }
    return kOk;
  }

  // The journal's place: just before the partition's last sector (the record's), past every cluster that
  // is in use or marked bad in the old volume or the new one, so that neither has anything there.
  int JournalPlace(uint32_t sects, uint32_t* first) const {
    const uint64_t last = uint64_t{p_->NumSects} - 1;
    const uint64_t low = std::max(EndOfTakenClusters(old_), EndOfTakenClusters(neu_));
    if (low + sects > last) return kFatNoFreeClusters;
    *first = static_cast<uint32_t>(last - sects);
    return kOk;
  }

  static uint64_t EndOfTakenClusters(const FatParms& f) {
    uint32_t c = f.HighestCluster;
    while (c >= 2 && f.Fat[c] == kFatFree) --c;
    return c < 2 ? f.FirstDataSect : uint64_t{FirstSectorOfCluster(f, c)} + f.SectsPerCluster;
  }

  int FinalCheck() {
    StartProgressPhase(4, 0, 100);
    FreeFatParms(&old_);
    FreeFatParms(&neu_);
    int rc = CheckDisk(p_, &final_, &stats_, kCheckCommandFlags);
    if (rc == kFinalCheckResultAccepted) rc = kOk;
    if (rc != kOk) return Logged("CheckDisk()", rc);
    ReportProgress(100, kProgressChanged);
    RedetermineMedia(handle_, "FAT");
    return kOk;
  }

  pi* p_;
  uint32_t newSize_;
  OperationSession session_;
  int handle_;  // the session's
  bool grows_ = false;
  bool tableGrown_ = false;
  uint32_t oldSize_ = 0;
  FatParms old_{};
  FatParms neu_{};
  FatParms final_{};
  FatCheckStats stats_{};  // of the resize's latest check
  FatResizePlan plan_{};
  ClusterSpan journal_;  // old clusters where the finish journal will lie
  std::optional<CancelBlock> block_;
};

}  // namespace

int ResizeFat(pi* p, uint32_t newSize) {
  // Volumes with larger file-system sectors are checked and shown, never changed.
  if (p->FsSectFactor != 1) return kNotSupported;
  FatResize resize(p, newSize);
  return resize.Run();
}
