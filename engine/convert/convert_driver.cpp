// Converting a FAT12 or FAT16 partition to HPFS in place.
//
// The order of the writes is what makes an interruption survivable:
//  - everything up to the last structure of the new volume is written while the partition is still a whole
//    FAT volume: clusters move only through the vacating, whose copies land in clusters the volume does
//    not use and whose FAT and directory writes are held and laid down in a marked window of their own
//    (fat_vacate_commit.h), and every HPFS structure goes into sectors the FAT volume does not use; the
//    FAT itself is never written by the conversion otherwise, so its in-memory marks of clusters taken
//    over never reach the disk;
//  - the writes of the marked window (the new boot area) are laid down as a finish journal in sectors
//    neither volume uses (convert_finish.h);
//  - then the partition's last sector becomes the KV sector (state 1, 2), carrying the record that names
//    the journal, and the type byte 0x3C; a failure before the old boot area is touched puts the type back
//    and clears the KV sector (a write that answered an error counts as one that may have landed);
//  - the KV sector records (0, 2) while the journal is copied over the boot area and (0, 1) once the HPFS
//    boot sector, super and spare blocks are on the disk; a copy of the super and spare block waits in two
//    free sectors the KV sector names. A conversion cut off in the window is finished from the record
//    (enFinishInterrupted);
//  - the HPFS type byte, then the KV sector is cleared.
// Cancel is offered at every progress report before the KV sector is written, never after.
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/api/result_codes.h"
#include "engine/base/diagnostics.h"
#include "engine/base/late_write_failure.h"
#include "engine/base/progress.h"
#include "engine/base/sector_access.h"
#include "engine/base/sector_bytes.h"
#include "engine/base/sector_staging.h"
#include "engine/base/volume_locks.h"
#include "engine/convert/conversion.h"
#include "engine/convert/convert_directory.h"
#include "engine/convert/convert_ea.h"
#include "engine/convert/convert_finish.h"
#include "engine/convert/convert_layout.h"
#include "engine/convert/convert_sector_cache.h"
#include "engine/fat/fat_check.h"
#include "engine/fat/fat_table.h"
#include "engine/fat/fat_vacate_commit.h"
#include "engine/hpfs/hpfs_boot_sector.h"
#include "engine/hpfs/hpfs_check_info.h"
#include "engine/hpfs/hpfs_checksum.h"
#include "engine/hpfs/hpfs_dirblk.h"
#include "engine/hpfs/hpfs_fnode.h"
#include "engine/hpfs/hpfs_rover_allocator.h"
#include "engine/hpfs/hpfs_space.h"
#include "engine/recovery/finish_record.h"
#include "engine/recovery/kv_sector.h"
#include "engine/table/operation_session.h"
#include "engine/table/table_edit.h"

namespace {

constexpr uint8_t kTargetHpfs = 7;
constexpr int kFirstCheckFlags = kCheckCommandFlags | kCheckKeepFat;
constexpr int kWalkFlags = kCheckFatLoaded | kCheckQuiet | kCheckCallback | 0x10 | kCheckLogEntries |
                           kCheckStopAtFirst | kCheckLogPaths;
constexpr uint32_t kCancelAndChanged = kProgressCancelAllowed | kProgressChanged;
// Sectors the cache keeps: the dirblks of the directories being filled and the structures built piece by
// piece stay resident, and what goes out goes in long runs.
constexpr uint32_t kCacheSects = 8192;
constexpr uint8_t kHiddenHpfsType = 0x17;
constexpr uint8_t kHpfsType = 0x07;
constexpr uint32_t kFnodeEaOffsetField = 0xB8;
constexpr uint32_t kFnodeDirFlagField = 0x37;
constexpr uint32_t kRootDotDotSizeField = 0x20;

[[nodiscard]] int Logged(const char* step, int rc) {
  if (rc != kOk) DebugPrint("%s failed: %d\n", step, rc);
  return rc;
}

bool HiddenType(uint8_t type) { return type == 0x11 || type == 0x14 || type == 0x16; }

class FatToHpfs {
 public:
  FatToHpfs(pi* p, uint32_t* needed) : p_(p), needed_(needed), session_(p) {}
  ~FatToHpfs() {
    ea_.Close();
  }

  [[nodiscard]] int Run() {
    // The lock is taken before the check whose FAT drives the conversion, so nothing changes in between.
    if (int rc = Logged("OperationSession::Begin()", session_.Begin())) return rc;
    handle_ = session_.Handle();
    (void)SetProgressWeights(20, 10, 50, 20);  // the weights sum to 100
    (void)StartProgressPhase(1, 0, 100);  // bounds in order
    const int checked = CheckDisk(p_, &parms_, &stats_, kFirstCheckFlags);
    if (checked != kOk) {
      if (checked != kCancelled) CheckDiskSummary(checked, stats_, DriveName().c_str());
      return Logged("CheckDisk()", checked);
    }
    (void)StartProgressPhase(2, 0, 100);  // bounds in order
    if (int rc = Prepare()) return rc;
    if (int rc = BuildStructures()) return rc;
    if (int rc = Walk()) return rc;
    if (int rc = Finish()) return rc;
    return Switch();
  }

 private:
  std::string DriveName() const {
    if (p_->DriveLetter == '#' || p_->DriveLetter == 0) return "(no drive:)";
    return std::string(1, static_cast<char>(p_->DriveLetter)) + ":";
  }
  HpfsSuperBlock Super() { return volume_.SuperBlock(); }
  HpfsSpareBlock Spare() { return volume_.SpareBlock(); }
  [[nodiscard]] int Report(uint32_t percent) { return ReportProgress(percent, kCancelAndChanged); }

  // The volume state, room on the FAT volume, and every attribute set checked before anything is written.
  [[nodiscard]] int Prepare() {
    last_ = p_->NumSects - 1;
    sects_ = ConvertVolumeSects(p_->NumSects);
    std::memcpy(volume_.Boot, parms_.Boot, kSectorBytes);
    Super().SetSectsOnVol(sects_);
    volume_.BandCount = HpfsBandCount(sects_);
    if (int rc = Report(5)) return rc;
    oldType_ = p_->SysType;
    const KvConversionRecord kv{1, 2, parms_.ReservedSects, parms_.FirstRootSect, 0, 0, oldType_, parms_.Boot};
    BuildKvConversionSector(kvImage_.data(), kv);
    if (int rc = volume_.Bitmaps.Allocate(uint64_t{volume_.BandCount} * kHpfsBitmapBlockBytes)) return rc;
    if (int rc = volume_.BandDirty.Allocate(volume_.BandCount)) return rc;
    if (int rc = volume_.BitmapLsns.Allocate(uint64_t{volume_.BandCount} + 1)) return rc;
    std::memset(volume_.BandDirty.get(), 0, volume_.BandCount);
    if (int rc = Logged("EaTransferOpen()", ea_.Open(p_))) return rc;
    if (int rc = Logged("CheckAllSets()", ea_.CheckAllSets())) return rc;
    ea_.Close();
    if (int rc = cache_.Init(handle_, kCacheSects)) return rc;
    alloc_.Init(sects_);
    if (int rc = Logged("MarkFatUsedSpace()", MarkFatUsedSpace(layout_))) return rc;
    uint32_t free = 0;
    if (int rc = Logged("EstimateConvertSpace()", EstimateConvertSpace(parms_, stats_, sects_, needed_, &free))) {
      return rc;
    }
    if (int rc = Report(10)) return rc;
    if (int rc = Logged("VacateForConvert()", Vacate())) return rc;
    if (int rc = Logged("MarkFatUsedSpace()", MarkFatUsedSpace(layout_))) return rc;
    // The sets are read from the volume as the vacating left it.
    if (int rc = Logged("EaTransferOpen()", ea_.Open(p_))) return rc;
    return Report(50);
  }

  // The vacating with its FAT and directory writes held, then laid down in a window of their own, so that
  // the FAT volume is clean after every write. A volume with no sector for that window's record is
  // refused before anything is written.
  [[nodiscard]] int Vacate() {
    if (!VacateWindowPossible(p_, parms_)) return kFatNoFreeClusters;
    const std::vector<uint16_t> before(parms_.Fat.get(), parms_.Fat.get() + parms_.HighestCluster + 1u);
    std::map<uint32_t, SectorStaging::Sector> held;
    {
      SectorStaging staging(p_);
      if (int rc = VacateForConvert(layout_, p_->NumSects, *needed_)) return rc;
      held = staging.Held();
    }
    return Logged("CommitHeldVacate()", CommitHeldVacate(p_, handle_, kFinishConversionVacate, held, before, parms_));
  }

  [[nodiscard]] int BuildStructures() {
    if (int rc = Logged("CreateBitmapList()", CreateBitmapList(layout_))) return rc;
    if (int rc = Report(55)) return rc;
    if (int rc = Logged("CreateDirBand()", CreateDirBand(layout_))) return rc;
    if (int rc = Report(60)) return rc;
    if (int rc = Logged("CreateUserIdTable()", CreateUserIdTable(layout_))) return rc;
    uint32_t rootDirblk = 0;
    if (int rc = alloc_.Alloc(&rootDirblk, 4, kAllocTake | kAllocAligned | kAllocContiguous | kAllocDown)) return rc;
    if (int rc = Report(70)) return rc;
    if (int rc = Logged("AllocSpareDirblks()", AllocSpareDirblks(layout_))) return rc;
    if (int rc = Logged("CreateBadBlockList()", CreateBadBlockList(layout_))) return rc;
    if (int rc = Report(75)) return rc;
    uint32_t root = 0;
    if (int rc = alloc_.Alloc(&root, 1, kAllocTake | kAllocAligned | kAllocDown)) return rc;
    Super().SetRootFnode(root);
    Super().SetSignatures();
    volume_.Super[0x08] = 2;
    Super().SetFunctionalVersion(2);
    if (int rc = alloc_.Alloc(&superCopy_, 1, kAllocTake | kAllocDown)) return rc;
    Spare().SetSignatures();
    if (int rc = alloc_.Alloc(&spareCopy_, 1, kAllocTake | kAllocDown)) return rc;
    // The journal of the window, like the waiting copies, in sectors the FAT volume does not use and the
    // HPFS volume leaves free.
    if (int rc = alloc_.Alloc(&journalFirst_, ConvertJournalSects(), kAllocTake | kAllocContiguous | kAllocDown)) {
      return rc;
    }
    PutLe32(kvImage_.data(), 0x18, superCopy_);
    PutLe32(kvImage_.data(), 0x1C, spareCopy_);
    if (int rc = Logged("CreateCodePages()", CreateCodePages(layout_))) return rc;
    if (int rc = Report(80)) return rc;
    SectorBytes fnode{};
    std::vector<uint8_t> dirblk(kDirblkBytes);
    HpfsFnode(fnode.data()).SetSignature();
    HpfsFnode(fnode.data()).SetParent(root);
    fnode[kFnodeDirFlagField] = 1;
    PutLe16(fnode.data(), kFnodeEaOffsetField, kFnodeEaAreaFirst);
    InitNewDirectory(fnode.data(), root, dirblk.data(), rootDirblk);
    PutLe32(dirblk.data(), kRootDotDotSizeField, 5);
    if (int rc = cache_.Write(root, fnode.data(), 1)) return rc;
    if (int rc = cache_.Write(rootDirblk, dirblk.data(), kDirblkSects)) return rc;
    tree_.SetRoot(root);
    if (int rc = Report(90)) return rc;
    const uint64_t entries = uint64_t{stats_.Dirs} + stats_.Files + stats_.HiddenFiles;
    if (entries > 0) {
      // The fnodes go to the top of the free space, below the rover, one after another.
      uint32_t fnodes = 0;
      if (entries > sects_ || alloc_.Alloc(&fnodes, static_cast<uint32_t>(entries), kAllocDown) != kOk) {
        return kFatNoFreeClusters;
      }
      alloc_.SetFnodeRover(fnodes);
    }
    uint32_t hotFixMap = 0;
    if (int rc = alloc_.Alloc(&hotFixMap, kHpfsHotFixMapSects, kAllocTake | kAllocAligned | kAllocContiguous | kAllocDown)) {
      return rc;
    }
    Spare().SetHotFixMap(hotFixMap);
    return Report(100);
  }

  [[nodiscard]] int Walk() {
    (void)StartProgressPhase(3, 0, 90);  // bounds in order
    const FatEntryCallback convert = [this](int, FatParms*, const char* path, DirEntry& entry, int* changed) {
      *changed = 0;
      return tree_.ConvertEntry(path, entry);
    };
    if (int rc = Logged("CheckDisk()", CheckDisk(p_, &parms_, &stats_, kWalkFlags, convert))) return rc;
    (void)StartProgressPhase(3, 0, 100);  // bounds in order
    if (int rc = Report(90)) return rc;
    ea_.Close();
    if (int rc = Logged("FreeFatLeftovers()", FreeFatLeftovers(layout_))) return rc;
    if (int rc = Logged("CreateHotFixes()", CreateHotFixes(layout_))) return rc;
    return Report(91);
  }

  // The waiting copies of the final super and spare block, the bitmaps, and everything in the cache.
  [[nodiscard]] int Finish() {
    StoreHpfsChecksums(volume_.Super, volume_.Spare);
    if (int rc = cache_.Write(spareCopy_, volume_.Spare, 1)) return rc;
    if (int rc = cache_.Write(superCopy_, volume_.Super, 1)) return rc;
    if (int rc = FreeSectors(volume_, spareCopy_, 1)) return rc;
    if (int rc = FreeSectors(volume_, superCopy_, 1)) return rc;
    if (int rc = FreeSectors(volume_, journalFirst_, ConvertJournalSects())) return rc;
    if (int rc = Logged("WriteConvertBitmaps()", WriteConvertBitmaps(layout_))) return rc;
    if (int rc = Report(93)) return rc;
    if (int rc = Logged("SectorCacheFree()", cache_.Flush())) return rc;
    cache_.Drop();
    return Report(95);
  }

  // The marked window: the FAT boot area becomes the HPFS one.
  [[nodiscard]] int Switch() {
    block_.emplace();
    const uint8_t type = HiddenType(oldType_) ? kHiddenHpfsType : kHpfsType;
    FinishRecord record;
    if (int rc = WriteJournal(type, &record)) return rc;
    EmbedFinishRecord(record, kvImage_.data());
    if (int rc = Logged("kvLogWrite()", WriteKvSector(handle_, last_, kvImage_.data()))) return Undo(rc, false);
    if (int rc = Logged("CheckFinishRecordWritten()", CheckFinishRecordWritten(handle_, record))) {
      return Undo(rc, false);
    }
    session_.TellSystemOnEnd(true);
    if (int rc = Logged("OperationSession::Mark()", session_.Mark(p_))) return Undo(rc, true);
    SetKvConversionState(kvImage_.data(), 0, 2);
    if (int rc = Logged("kvLogWrite()", WriteKvSector(handle_, last_, kvImage_.data()))) return Undo(rc, true);
    // The point of no return: from the first write over the old boot area on, the record finishes the rest.
    if (int rc = Logged("ReplayFinishJournal()", ReplayFinishJournal(handle_, record))) return rc;
    SetKvConversionState(kvImage_.data(), 0, 1);
    if (int rc = Logged("kvLogWrite()", WriteKvSector(handle_, last_, kvImage_.data()))) return rc;
    // Tried again once when it fails: the write may have landed or not, and only one that answers tells
    // where the entry stands.
    int unmarked = Logged("OperationSession::Unmark()", session_.Unmark(p_, type, kKindHpfs));
    if (unmarked != kOk) unmarked = Logged("OperationSession::Unmark()", session_.Unmark(p_, type, kKindHpfs));
    if (unmarked != kOk) return unmarked;
    (void)ReportProgress(98, kProgressChanged);  // no Cancel offered
    // The volume is HPFS: a KV sector left behind lies past its last sector, where nothing reads it.
    if (int rc = Logged("ClearKvSector()", ClearKvSector(handle_, last_))) {
      NoteLateWriteFailure("Clearing the conversion's record", rc);
    }
    const int media = RedetermineMedia(handle_, "HPFS");
    (void)StartProgressPhase(4, 0, 100);  // bounds in order
    // The volume is HPFS from here on whatever the check finds; what it finds is the conversion's answer.
    if (int rc = Logged("GetHpfsCheckInfo()", GetHpfsCheckInfo(p_, nullptr))) return rc;
    return media;
  }

  // The new boot area, super and spare block in the journal; the record names it and what the partition
  // becomes. Nothing of the FAT volume is written.
  [[nodiscard]] int WriteJournal(uint8_t type, FinishRecord* record) {
    BuildHpfsBootSector(parms_.Boot, sects_, volume_.Boot);
    StoreHpfsChecksums(volume_.Super, volume_.Spare);
    FinishJournal journal(kFinishConversion);
    if (int rc = Logged("BuildConvertJournal()", BuildConvertJournal(volume_.Boot, volume_.Super, volume_.Spare,
                                                                     &journal))) {
      return rc;
    }
    if (journal.Sectors() != ConvertJournalSects()) return Logged("BuildConvertJournal()", kBadArgument);
    record->Operation = kFinishConversion;
    record->FinalSects = p_->NumSects;
    record->OldType = oldType_;
    record->FinalType = type;
    record->FinalFsKind = kKindHpfs;
    record->OldVolumeSects = parms_.TotalSects;
    record->NewVolumeSects = sects_;
    return Logged("WriteFinishJournal()", journal.WriteJournal(handle_, journalFirst_, record));
  }

  // A failure inside the window before the old boot area was touched: the partition is the FAT volume it
  // was, so it gets its type back and loses the KV sector. A write that answered an error may have landed:
  // markTried says the mark was tried, and the KV sector goes only once the type is durably back (else
  // both stay, and the next start offers to finish the conversion).
  [[nodiscard]] int Undo(int rc, bool markTried) {
    // rc is the answer whatever the undo meets.
    if (markTried && Logged("OperationSession::Unmark()", session_.Unmark(p_, oldType_, kKindFat)) != kOk) {
      p_->Flags2 |= kPi2InProgressType;
      return rc;
    }
    (void)Logged("ClearKvSector()", ClearKvSector(handle_, last_));
    return rc;
  }

  pi* p_;
  uint32_t* needed_;
  OperationSession session_;
  int handle_ = -1;  // the session's partition handle, once it has begun
  FatParms parms_{};
  FatCheckStats stats_{};
  HpfsVolumeState volume_;
  HpfsRoverAllocator alloc_{volume_};
  SectorCache cache_;
  EaTransfer ea_;
  ConvertLayout layout_{handle_, parms_, volume_, alloc_, cache_};
  ConvertTree tree_{handle_, parms_, volume_, alloc_, cache_, &ea_};
  uint32_t last_ = 0, sects_ = 0;
  uint32_t superCopy_ = 0, spareCopy_ = 0;
  uint32_t journalFirst_ = 0;
  uint8_t oldType_ = 0;
  SectorBytes kvImage_{};
  std::optional<CancelBlock> block_;
};

}  // namespace

int ConvertPartition(pi* p, uint32_t* needed, ConvertOptions* options) {
  if (options->TargetKind != kTargetHpfs) return kFsNotSupported;
  // Volumes with larger file-system sectors are checked and shown, never converted.
  if (p->FsSectFactor != 1) return kNotSupported;
  FatToHpfs run(p, needed);
  return run.Run();
}
