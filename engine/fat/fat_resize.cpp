// Growing or shrinking a FAT partition in place.
//
// The order of the writes is what makes an interruption survivable. Until the partition is marked, the disk
// holds the old volume in the old entry, whole and clean, after every write:
//  - the clusters that must leave the new system area or the part cut off are copied into clusters the old
//    volume does not use, straight to the disk; everything else the vacating writes (the FAT, directory
//    entries) is held in memory (sector_staging.h) and goes into the finish journal;
//  - the sectors a growing partition gains are read once before the volume takes them;
//  - the journal holds every sector of the new layout: the vacating's directory sectors, the directories
//    whose start clusters shift, the root at its new place, the boot sector and every FAT copy. It lies,
//    with its record, where neither volume keeps anything (fat_resize_finish_place.h);
//  - one table write marks the partition with the in-progress type 0x3C and gives it the size its record
//    needs; the journal is copied to its places, and the entry's own type comes back, with the new size
//    when that did not come with the mark.
// Cancel is offered only during the first check and the surface test; once the journal is laid down, no
// answer of the front end stops the resize.
#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "engine/api/result_codes.h"
#include "engine/base/diagnostics.h"
#include "engine/base/heap_block.h"
#include "engine/base/progress.h"
#include "engine/base/sector_access.h"
#include "engine/base/sector_bytes.h"
#include "engine/base/sector_staging.h"
#include "engine/base/surface_test.h"
#include "engine/base/volume_locks.h"
#include "engine/fat/dual_boot_files.h"
#include "engine/fat/fat_check.h"
#include "engine/fat/fat_io.h"
#include "engine/fat/fat_resize.h"
#include "engine/fat/fat_resize_finish_place.h"
#include "engine/fat/fat_resize_geometry.h"
#include "engine/fat/fat_resize_rewrite.h"
#include "engine/fat/fat_table.h"
#include "engine/fat/fat_vacate.h"
#include "engine/recovery/finish_record.h"
#include "engine/recovery/finish_window.h"
#include "engine/table/operation_session.h"
#include "engine/table/table_edit.h"

namespace {

constexpr int kResizeCheckFlags = 0x112;
constexpr int kShiftFlags = 0x10E10;
constexpr int kFinalCheckResultAccepted = 25;

[[nodiscard]] int Logged(const char* step, int rc) {
  if (rc != kOk) DebugPrint("%s failed: %d\n", step, rc);
  return rc;
}

class FatResize {
 public:
  FatResize(pi* p, uint32_t newSize) : p_(p), newSize_(newSize), session_(p), handle_(-1) {}

  [[nodiscard]] int Run() {
    if (int rc = Logged("OperationSession::Begin()", session_.Begin())) return rc;
    handle_ = session_.Handle();
    oldSize_ = p_->NumSects;
    (void)SetProgressWeights(10, 70, 10, 10);  // the weights sum to 100
    (void)StartProgressPhase(1, 0, 100);  // bounds in order
    if (int rc = Logged("CheckDisk()", CheckDisk(p_, &old_, &stats_, kResizeCheckFlags))) return rc;
    (void)ReportProgress(100, kProgressChanged);  // no Cancel offered
    if (int rc = Plan()) return rc;
    block_.emplace();
    FinishJournal journal(kFinishFatResize);
    const int rc = Prepare(&journal);
    p_->NumSects = oldSize_;
    if (rc != kOk) return rc;
    // The point of no return: from here on the resize runs to its end.
    block_.emplace();
    session_.TellSystemOnEnd(true);
    if (int rewritten = Rewrite(journal)) return rewritten;
    return FinalCheck();
  }

 private:
  uint32_t PartitionSectsAfter() const { return newSize_ > p_->NumSects ? newSize_ : p_->NumSects; }

  [[nodiscard]] int Plan() {
    uint32_t inUse = 0;
    if (int rc = Logged("CountRootEntries()", CountRootEntries(handle_, old_, &inUse))) return rc;
    if (int rc = Logged("ComputeFatGeometry()", PlanFatResize(old_, inUse, newSize_, &plan_))) return rc;
    FatClusterTally tally;
    if (int rc = tally.Count(old_)) return rc;
    // Everything that can refuse the resize is known here, before the first write, the room of the finish
    // journal included.
    if (int rc = PlanFinishPlace(old_, plan_, stats_.DirClusters, p_->NumSects, newSize_, &place_)) {
      return Logged("PlanFinishPlace()", rc);
    }
    const uint32_t setAside = SetAsideFreeInRoom(place_, old_, plan_);
    if (int rc = CheckPlanRoom(plan_, tally, old_.HighestCluster, setAside)) return Logged("ResizeFat()", rc);
    grows_ = plan_.New.Total > old_.TotalSects;
    (void)StartProgressPhase(2, 0, grows_ ? 2 : 100);  // bounds in order
    return kOk;
  }

  // Everything before the first write that the old volume does not ignore: the vacating (its copies of
  // clusters on the disk, its metadata held), the surface test of the sectors a growing partition gains, and
  // the journal gathered. p_->NumSects reaches as far as the marked entry will while this runs.
  [[nodiscard]] int Prepare(FinishJournal* journal) {
    SectorStaging staging(p_);
    if (int rc = Vacate()) return rc;
    if (int rc = Logged("BuildShiftedFat()", BuildShiftedFat(old_, plan_, PartitionSectsAfter(), &neu_))) return rc;
    p_->NumSects = std::max(oldSize_, place_.MarkedSects);
    if (int rc = TestGainedSectors()) return rc;
    return GatherRewrite(journal, staging);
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
  void SetAside(const std::vector<uint16_t>& clusters, std::vector<uint16_t>* marked) {
    for (const uint16_t c : clusters) {
      if (c < plan_.CutFrom) SetAside(c, c, marked);
    }
  }
  void GiveBack(std::vector<uint16_t>* marked) {
    for (uint16_t c : *marked) old_.Fat[c] = kFatFree;
    marked->clear();
  }

  [[nodiscard]] int Vacate() {
    DebugPrint("\nStarting Fat Vacate");
    const uint32_t oldHighest = old_.HighestCluster;
    const bool keep = plan_.KeepFrom > 2, cut = plan_.CutFrom <= oldHighest;
    // The finish journal's and record's place stays empty.
    std::vector<uint16_t> journalPlace;
    SetAside(place_.SetAside, &journalPlace);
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
      (void)ReportProgress(50, kProgressChanged);  // no Cancel offered
    }
    if (cut) {
      if (int rc = FatVacate(handle_, &old_, plan_.CutFrom, oldHighest)) return rc;
    }
    GiveBack(&journalPlace);
    if (keep) {
      if (int rc = Logged("ReleaseClusters()", ReleaseClusters(&old_, 2, plan_.KeepFrom - 1))) return rc;
    }
    (void)ReportProgress(100, kProgressChanged);  // no Cancel offered
    // The check reads back what the vacating wrote (held or on the disk).
    FreeFatParms(&old_);
    return Logged("CheckDisk()", CheckDisk(p_, &old_, &stats_, kResizeCheckFlags));
  }

  [[nodiscard]] int TestGainedSectors() {
    if (!grows_) return kOk;
    const uint32_t from = old_.TotalSects, count = plan_.New.Total - old_.TotalSects;
    OwnedBadSectorList list;
    block_.reset();
    int rc = TestSectors(handle_, from, count, list.Fresh(), 2, 2, 100, kProgressCancelAllowed);
    block_.emplace();
    if (rc == kOk) {
      ForEachBadSector(list.get(), [&](uint32_t sector) {
        const uint32_t cluster = ClusterOfSector(neu_, sector);
        DebugPrint("Bad sector: %ld  (cluster %d)\n", static_cast<long>(sector), static_cast<int>(cluster));
        if (sector >= neu_.FirstDataSect && cluster <= neu_.HighestCluster && neu_.Fat[cluster] == kFatFree) {
          neu_.Fat[cluster] = kFatBad;
        }
      });
    }
    if (rc != kOk) return Logged("TestSectors()", rc);
    (void)ReportProgress(100, kProgressChanged);  // no Cancel offered
    return kOk;
  }

  // Everything the marked window writes lies in the finish journal (finish_record.h), laid down in free
  // sectors first and only then copied to its places while the partition carries the in-progress type, so
  // that a finisher can complete the resize from any point.
  [[nodiscard]] int Rewrite(const FinishJournal& journal) {
    (void)StartProgressPhase(3, 0, 100);  // bounds in order
    FinishRecord record;
    record.Operation = kFinishFatResize;
    record.FinalSects = newSize_;
    record.OldType = p_->SysType;
    record.FinalType = NewTypeByte(neu_, p_->SysType);
    record.FinalFsKind = kKindFat;
    record.OldVolumeSects = old_.TotalSects;
    record.NewVolumeSects = neu_.TotalSects;
    if (journal.Sectors() > place_.JournalSects) return Logged("JournalPlace()", kInternalError);
    // The record is written as the marked entry will show the partition.
    p_->NumSects = place_.MarkedSects;
    int rc = Logged("WriteFinishJournal()", journal.Write(handle_, place_.JournalFirst, &record));
    p_->NumSects = oldSize_;
    if (rc != kOk) return rc;
    rc = Logged("MarkFinishWindow()", MarkFinishWindow(p_, place_.MarkedSects));
    if (rc == kOk) rc = Logged("ReplayFinishJournal()", ReplayFinishJournal(handle_, record));
    if (rc == kOk) rc = Logged("EndFinishWindow()", EndFinishWindow(p_, handle_, record));
    if (rc != kOk) return rc;
    (void)ReportProgress(100, kProgressChanged);  // no Cancel offered
    return Logged("UpdateDualBootFiles()", UpdateDualBootFiles(neu_.Boot, handle_, p_));
  }

  // The new volume's structures, in the order they are written: the directories whose first clusters
  // shift, the root directory at its new place, the boot sector, every copy of the FAT.
  [[nodiscard]] int GatherRewrite(FinishJournal* journal, const SectorStaging& staging) {
    const uint32_t bps = neu_.BytesPerSect;
    // The directory sectors the vacating changed, where the vacated volume keeps directories. (The FAT and
    // the root follow below whole; what it wrote into the clusters it freed matters to no one.)
    if (int rc = AddHeldDirectorySectors(staging.Held(), journal)) return rc;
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
        return journal->Add(JournalTarget::kFatDirectory, at, count, bytes);
      };
      if (int rc = Logged("CheckDisk()", CheckDisk(p_, &old_, &stats_, kShiftFlags, shiftEntry, sink))) {
        return rc;
      }
    }
    if (int rc = journal->Add(JournalTarget::kFatRootDirectory, neu_.FirstRootSect, neu_.RootDirSects, root.get())) {
      return rc;
    }
    SectorBytes boot;
    if (int rc = BootSectorImage(handle_, neu_, boot.data())) return rc;
    if (int rc = journal->Add(JournalTarget::kFatBootSector, 0, 1, boot.data())) return rc;
    HeapBlock<uint8_t> fat;
    if (int rc = FatImage(neu_, &fat)) return rc;
    if (int rc = journal->Add(JournalTarget::kFatTable, neu_.ReservedSects, neu_.SectsPerFat, fat.get())) return rc;
    for (uint32_t copy = 1; copy < neu_.NumFats; ++copy) {
      const uint32_t at = neu_.ReservedSects + copy * uint32_t{neu_.SectsPerFat};
      if (int rc = journal->AddCopyOfLast(JournalTarget::kFatTable, at)) return rc;
    }
    return kOk;
  }

  [[nodiscard]] int AddHeldDirectorySectors(const std::map<uint32_t, SectorStaging::Sector>& held,
                                            FinishJournal* journal) {
    std::vector<uint8_t> run;
    uint32_t runFirst = 0, runCount = 0;
    const auto flush = [&]() -> int {
      const int rc = runCount != 0 ? journal->Add(JournalTarget::kFatDirectory, runFirst, runCount, run.data()) : kOk;
      run.clear();
      runCount = 0;
      return rc;
    };
    const uint64_t clustersEnd = old_.FirstDataSect + uint64_t{ClusterCount(old_)} * old_.SectsPerCluster;
    for (const auto& [sector, bytes] : held) {
      if (sector < old_.FirstDataSect || sector >= clustersEnd) continue;
      const uint16_t v = old_.Fat[ClusterOfSector(old_, sector)];
      if (v == kFatFree || v == kFatReserved || v == kFatBad) continue;
      if (runCount != 0 && sector != runFirst + runCount) {
        if (int rc = flush()) return rc;
      }
      if (runCount == 0) runFirst = sector;
      run.insert(run.end(), bytes.begin(), bytes.end());
      ++runCount;
    }
    return flush();
  }

  [[nodiscard]] int FinalCheck() {
    (void)StartProgressPhase(4, 0, 100);  // bounds in order
    FreeFatParms(&old_);
    FreeFatParms(&neu_);
    int rc = CheckDisk(p_, &final_, &stats_, kCheckCommandFlags);
    if (rc == kFinalCheckResultAccepted) rc = kOk;
    if (rc != kOk) return Logged("CheckDisk()", rc);
    (void)ReportProgress(100, kProgressChanged);  // no Cancel offered
    return RedetermineMedia(handle_, "FAT");
  }

  pi* p_;
  uint32_t newSize_;
  OperationSession session_;
  int handle_;  // the session's
  bool grows_ = false;
  uint32_t oldSize_ = 0;  // the partition's size in its entry before the resize
  FatParms old_{};
  FatParms neu_{};
  FatParms final_{};
  FatCheckStats stats_{};  // of the resize's latest check
  FatResizePlan plan_{};
  FatResizeFinishPlace place_;
  std::optional<CancelBlock> block_;
};

}  // namespace

int ResizeFat(pi* p, uint32_t newSize) {
  // Volumes with larger file-system sectors are checked and shown, never changed.
  if (p->FsSectFactor != 1) return kNotSupported;
  FatResize resize(p, newSize);
  return resize.Run();
}
