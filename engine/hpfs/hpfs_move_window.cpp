/*
 * Sorts every HPFS write made while the window is installed on a handle: sectors the volume on the
 * disk leaves free are written at once, and all others are held in a sector map that reads see
 * laid over the disk. Commit adds the volume's bitmaps, directory-band bitmap, super and spare
 * block to the held sectors, groups them into runs of one kind, writes them as a finish journal
 * below the record sector, then marks the partition, replays the journal and ends the window. The
 * committed fields mirror the disk's volume; FreeOnDisk judges each write against them, and
 * TakeAsCommitted refreshes them after each commit. Commit fails with kBadArgument until Open has
 * installed the hold.
 */
#include "engine/hpfs/hpfs_move_window.h"

#include <algorithm>
#include <cstring>

#include "engine/api/result_codes.h"
#include "engine/base/diagnostics.h"
#include "engine/base/sector_access.h"
#include "engine/base/sector_bytes.h"
#include "engine/hpfs/hpfs_alloc_tree.h"
#include "engine/hpfs/hpfs_bits.h"
#include "engine/hpfs/hpfs_boot_sector.h"
#include "engine/hpfs/hpfs_dirblk.h"
#include "engine/hpfs/hpfs_fnode.h"
#include "engine/hpfs/hpfs_sector_kinds.h"
#include "engine/hpfs/hpfs_space.h"
#include "engine/recovery/finish_record.h"
#include "engine/recovery/finish_window.h"
#include "engine/table/table_edit.h"

HpfsMoveWindow::HpfsMoveWindow(int handle, HpfsVolumeState& volume) : handle_(handle), v_(volume) {
  // From the start, the volume in memory is taken as the one on the disk, with the bitmaps of all
  // BandCount bands.
  TakeAsCommitted(v_.SectsOnVol(),
                  std::vector<uint8_t>(v_.Bitmaps.get(), v_.Bitmaps.get() + size_t{v_.BandCount} * kHpfsBitmapBlockBytes));
}

HpfsMoveWindow::~HpfsMoveWindow() {
  // Only a hold that Open installed is removed; held sectors go away with the map.
  if (installed_) InstallHpfsIoHold(handle_, nullptr);
}

int HpfsMoveWindow::Open() {
  if (int rc = kvLogGetPi(handle_, &p_)) return rc;
  // An empty partition has no last sector to carry the record.
  if (p_->NumSects == 0) return kHpfsCannotShrink;
  recordAt_ = p_->NumSects - 1;
  // A last sector past the volume's end belongs to no structure and needs nothing. Inside the
  // volume, it must be free both in memory and in the committed bitmaps; it is then taken and
  // reserved, so every window writes it as free.
  if (recordAt_ < v_.SectsOnVol()) {
    if (!SectorIsFree(v_, recordAt_) || !TestMapBit(committedBits_.data(), recordAt_)) {
      DebugPrint("  The partition's last sector %lu is in use\n", static_cast<unsigned long>(recordAt_));
      return kHpfsCannotShrink;
    }
    if (int rc = TakeSectors(v_, recordAt_, 1)) return rc;
    Reserve(recordAt_, 1);
    recordReserved_ = true;
  }
  InstallHpfsIoHold(handle_, this);
  installed_ = true;
  return kOk;
}

void HpfsMoveWindow::ReleaseRecordSector() {
  if (!recordReserved_) return;
  Unreserve(recordAt_);
  (void)FreeSectors(v_, recordAt_, 1);  // past the volume it is no one's; inside, it was taken
  recordReserved_ = false;
}

void HpfsMoveWindow::Reserve(uint32_t first, uint32_t count) { reserved_.push_back({first, count}); }

void HpfsMoveWindow::Unreserve(uint32_t first) {
  // Only the first reservation starting at first is removed; a first that was never reserved is
  // ignored.
  const auto found = std::find_if(reserved_.begin(), reserved_.end(), [first](const Range& r) { return r.First == first; });
  if (found != reserved_.end()) reserved_.erase(found);
}

bool HpfsMoveWindow::FreeOnDisk(uint32_t lsn) const {
  // The system area, sectors past the committed volume, the record sector and the whole committed
  // directory band never count as free. Otherwise a set bit in committedBits_ means free, the same
  // sense Open tests.
  if (lsn < kHpfsSystemAreaSects || lsn >= committedSects_ || lsn == recordAt_) return false;
  if (lsn >= committedBandFirst_ && uint64_t{lsn} < uint64_t{committedBandFirst_} + committedBandSects_) return false;
  return TestMapBit(committedBits_.data(), lsn);
}

void HpfsMoveWindow::Hold(uint32_t first, uint32_t count, const uint8_t* bytes) {
  for (uint32_t i = 0; i < count; ++i) {
    // Each sector gets its own map entry, replacing any copy held before.
    std::memcpy(held_[first + i].data(), bytes + size_t{i} * kSectorBytes, kSectorBytes);
  }
}

int HpfsMoveWindow::Read(uint32_t first, uint32_t count, uint8_t* buffer) {
  // The disk is read first and held sectors are laid over it, so readers see the writes the window
  // kept back.
  if (int rc = HpfsReadDisk(handle_, first, count, buffer)) return rc;
  Overlay(first, count, buffer);
  return kOk;
}

void HpfsMoveWindow::Overlay(uint32_t first, uint32_t count, uint8_t* buffer) const {
  const uint64_t end = uint64_t{first} + count;
  // lower_bound starts at the first held sector at or after first, and the 64-bit end cannot
  // overflow. For example, with first 100, count 8 and sectors 102 and 110 held, only 102 is
  // copied, at byte offset 2 * kSectorBytes.
  for (auto it = held_.lower_bound(first); it != held_.end() && it->first < end; ++it) {
    std::memcpy(buffer + size_t{it->first - first} * kSectorBytes, it->second.data(), kSectorBytes);
  }
}

int HpfsMoveWindow::Write(uint32_t first, uint32_t count, const uint8_t* buffer) {
  // Each used sector is held one at a time, and each run of free sectors goes out in one disk
  // write. For example, for sectors 10..13 with only 11 used, 10 is written, 11 is held, and
  // 12..13 are written together.
  for (uint32_t i = 0; i < count;) {
    if (!FreeOnDisk(first + i)) {
      Hold(first + i, 1, buffer + size_t{i} * kSectorBytes);
      ++i;
      continue;
    }
    uint32_t run = 1;
    while (i + run < count && FreeOnDisk(first + i + run)) ++run;
    if (int rc = HpfsWriteDisk(handle_, first + i, run, buffer + size_t{i} * kSectorBytes)) return rc;
    i += run;
  }
  return kOk;
}

void HpfsMoveWindow::HoldVolumeState(uint32_t bands, std::vector<uint8_t>* bits) {
  // Reservations are marked free only in these copies (bits and dirBand), never in the volume in
  // memory.
  bits->assign(v_.Bitmaps.get(), v_.Bitmaps.get() + size_t{bands} * kHpfsBitmapBlockBytes);
  std::vector<uint8_t> dirBand(v_.DirBandBitmap, v_.DirBandBitmap + kDirBandBitmapBytes);
  for (const Range& r : reserved_) {
    // A reservation in the directory band sets one dirblk bit per kDirblkSects sectors, counted
    // from the band's first sector. Any other reservation is marked free only when it lies wholly
    // inside the kept bands.
    if (v_.InDirBand(r.First)) {
      for (uint32_t k = 0; k < r.Count / kDirblkSects; ++k) SetMapBit(dirBand.data(), (r.First - v_.DirBandFirst()) / kDirblkSects + k);
    } else if (uint64_t{r.First} + r.Count <= uint64_t{bands} * kHpfsBandSects) {
      FillBits(bits->data(), r.First, r.Count, true);
    }
  }
  // Each is written whole over whatever a flush or a write left held (the places of moves to come taken
  // there); one the disk holds as it is needs nothing.
  for (uint32_t b = 0; b < bands; ++b) {
    const uint8_t* image = bits->data() + size_t{b} * kHpfsBitmapBlockBytes;
    // A bitmap block counts as unchanged only when it keeps its committed place and its committed
    // bytes; a band with no committed place is always held.
    const bool same = b < committedLsns_.size() && committedLsns_[b] == v_.BitmapLsns[b] &&
                      std::memcmp(image, committedBits_.data() + size_t{b} * kHpfsBitmapBlockBytes,
                                  kHpfsBitmapBlockBytes) == 0;
    HoldUnlessSame(v_.BitmapLsns[b], kHpfsBitmapBlockSects, image, same);
  }
  // The directory-band bitmap is judged the same way: by its place in the super block and by its
  // bytes.
  const uint32_t dirBandAt = v_.SuperBlock().DirBandBitmap();
  HoldUnlessSame(dirBandAt, kHpfsDirBandBitmapSects, dirBand.data(),
                 dirBandAt == committedDirBandAt_ && dirBand == committedDirBand_);
  // Checksums are stored first, so the comparison and the held copy both see the blocks as they
  // will be written.
  StoreHpfsChecksums(v_.Super, v_.Spare);
  HoldUnlessSame(kHpfsSuperSect, 1, v_.Super, std::memcmp(v_.Super, committedSuper_.data(), kSectorBytes) == 0);
  HoldUnlessSame(kHpfsSpareSect, 1, v_.Spare, std::memcmp(v_.Spare, committedSpare_.data(), kSectorBytes) == 0);
}

void HpfsMoveWindow::HoldUnlessSame(uint32_t first, uint32_t count, const uint8_t* bytes, bool same) {
  if (same) {
    // An unchanged structure also drops any copies that earlier writes held for its sectors,
    // because the disk already has what the window leaves.
    held_.erase(held_.lower_bound(first), held_.lower_bound(first + count));
  } else {
    Hold(first, count, bytes);
  }
}

// Sectors free in the volume on the disk and in the one the window leaves, below the record: the journal
// overwrites nothing either holds. As high as they are found.
int HpfsMoveWindow::JournalPlace(uint32_t need, uint32_t volumeSects, const std::vector<uint8_t>& bits,
                                 uint32_t* first) const {
  const uint64_t bitsEnd = uint64_t{bits.size()} * 8;
  auto usable = [&](uint32_t s) {
    if (s == recordAt_) return false;
    const bool freeBefore = s >= committedSects_ || FreeOnDisk(s);
    // In the volume the window leaves, a sector past volumeSects is free; below it, the sector
    // must be marked free in bits and lie outside the current directory band.
    const bool freeAfter = s >= volumeSects || (s < bitsEnd && TestMapBit(bits.data(), s) && !v_.InDirBand(s));
    return freeBefore && freeAfter;
  };
  uint32_t run = 0;
  // The scan runs down from just below the record to the system area's end and counts consecutive
  // usable sectors. For example, with recordAt_ 100, need 3 and 90..99 usable, run reaches 3 at s
  // = 97, so the journal takes 97..99.
  for (uint64_t s = recordAt_; s-- > kHpfsSystemAreaSects;) {
    run = usable(static_cast<uint32_t>(s)) ? run + 1 : 0;
    if (run == need) {
      *first = static_cast<uint32_t>(s);
      return kOk;
    }
  }
  DebugPrint("  No room for a journal of %lu sectors\n", static_cast<unsigned long>(need));
  return kHpfsCannotShrink;
}

void HpfsMoveWindow::TakeAsCommitted(uint32_t volumeSects, std::vector<uint8_t> bits) {
  committedSects_ = volumeSects;
  committedBits_ = std::move(bits);
  // One place is kept per bitmap block in bits, so a commit that keeps fewer bands keeps fewer
  // places.
  committedLsns_.assign(v_.BitmapLsns.get(), v_.BitmapLsns.get() + committedBits_.size() / kHpfsBitmapBlockBytes);
  committedBandFirst_ = v_.DirBandFirst();
  committedBandSects_ = v_.DirBandSects();
  committedDirBandAt_ = v_.SuperBlock().DirBandBitmap();
  committedDirBand_.assign(v_.DirBandBitmap, v_.DirBandBitmap + kDirBandBitmapBytes);
  std::memcpy(committedSuper_.data(), v_.Super, kSectorBytes);
  std::memcpy(committedSpare_.data(), v_.Spare, kSectorBytes);
}

JournalTarget HpfsMoveWindow::HeldKind(uint32_t lsn, const std::vector<uint32_t>& bitmaps) const {
  using enum JournalTarget;
  // Fixed places are tried before searched ones; a bitmap block's place comes from upper_bound
  // over the sorted list.
  if (lsn < kHpfsSystemAreaSects) return HpfsSystemAreaKind(lsn);
  if (lsn >= v_.SectsOnVol()) return kHpfsPastVolume;
  if (v_.InDirBand(lsn)) return kHpfsDirBand;
  HpfsSuperBlock super(v_.Super);
  // The unsigned subtraction wraps for a sector below the structure, so one compare bounds both
  // ends.
  if (lsn - super.DirBandBitmap() < kHpfsDirBandBitmapSects) return kHpfsDirBandBitmap;
  if (lsn - super.BitmapList() < HpfsBitmapListSects(v_.SectsOnVol())) return kHpfsBitmapList;
  const auto bitmap = std::upper_bound(bitmaps.begin(), bitmaps.end(), lsn);
  // The entry before upper_bound is the highest bitmap place at or below lsn, and lsn belongs to
  // it when it lies within kHpfsBitmapBlockSects of that place.
  if (bitmap != bitmaps.begin() && lsn - *(bitmap - 1) < kHpfsBitmapBlockSects) return kHpfsBitmap;
  // An old place given back, or a structure the window wrote, told by its signature (a dirblk's by its
  // first sector's); a sector of the system's lists carries none.
  if (SectorIsFree(v_, lsn)) return kHpfsFree;
  // Only held copies are read; a sector that is not held gives signature 0.
  const auto signature = [this](uint32_t at) {
    const auto held = held_.find(at);
    return held != held_.end() ? GetLe32(held->second.data(), 0) : 0u;
  };
  if (signature(lsn) == kFnodeSig) return kHpfsFnode;
  if (signature(lsn) == kAllocSectorSig) return kHpfsAllocSector;
  // The mask rounds lsn down to a multiple of kDirblkSects, where the dirblk's signature lies.
  if (signature(lsn & ~(kDirblkSects - 1)) == kDirblkSig) return kHpfsDirblk;
  return kHpfsSystemList;
}

int HpfsMoveWindow::CommitMoves() { return Commit(kFinishHpfsShrinkMoves, p_->NumSects, v_.SectsOnVol()); }

int HpfsMoveWindow::CommitNewSize(uint32_t requestedSize, uint32_t volumeSects) {
  return Commit(kFinishHpfsShrink, requestedSize, volumeSects);
}

int HpfsMoveWindow::Commit(uint32_t operation, uint32_t finalSects, uint32_t volumeSects) {
  if (!installed_) return kBadArgument;
  // Only bands that exist both in memory and in the target volume are written.
  const uint32_t bands = std::min(v_.BandCount, HpfsBandCount(volumeSects));
  std::vector<uint8_t> bits;
  HoldVolumeState(bands, &bits);
  // With nothing held and the partition size unchanged, there is nothing to journal, and the state
  // is simply taken as committed.
  if (held_.empty() && finalSects == p_->NumSects) {
    TakeAsCommitted(volumeSects, std::move(bits));
    return kOk;
  }
  // Runs of neighbouring held sectors of one kind, each a block.
  std::vector<uint32_t> bitmaps(v_.BitmapLsns.get(), v_.BitmapLsns.get() + v_.BandCount);
  // HeldKind needs the places ascending for its upper_bound.
  std::sort(bitmaps.begin(), bitmaps.end());
  FinishJournal journal(operation);
  for (auto it = held_.begin(); it != held_.end();) {
    std::vector<uint8_t> run;
    const uint32_t first = it->first;
    const JournalTarget kind = HeldKind(first, bitmaps);
    uint32_t next = first;
    // A run grows while the map keys stay consecutive and keep the first sector's kind; a gap or a
    // change of kind starts the next journal block.
    for (; it != held_.end() && it->first == next && HeldKind(next, bitmaps) == kind; ++it, ++next) {
      run.insert(run.end(), it->second.begin(), it->second.end());
    }
    if (int rc = journal.Add(kind, first, next - first, run.data())) return rc;
  }
  uint32_t first = 0;
  // A journal longer than kMostJournalSects fails the shrink instead of being split.
  if (journal.Sectors() > kMostJournalSects) return kHpfsCannotShrink;
  if (int rc = JournalPlace(journal.Sectors(), volumeSects, bits, &first)) return rc;

  FinishRecord record;
  record.Operation = operation;
  record.FinalSects = finalSects;
  record.OldType = p_->SysType;
  record.FinalType = p_->SysType;  // a hidden volume stays hidden
  record.FinalFsKind = kKindHpfs;
  record.OldVolumeSects = committedSects_;
  record.NewVolumeSects = volumeSects;
  // Order matters here: the journal is written before the partition is marked, replay copies the
  // held sectors to their places, and only after the window ends is the held state cleared and the
  // new state taken as committed.
  if (int rc = journal.Write(handle_, first, &record)) return rc;
  if (int rc = MarkFinishWindow(p_, p_->NumSects)) return rc;
  if (int rc = ReplayFinishJournal(handle_, record)) return rc;
  if (int rc = EndFinishWindow(p_, handle_, record)) return rc;
  held_.clear();
  TakeAsCommitted(volumeSects, std::move(bits));
  return kOk;
}
