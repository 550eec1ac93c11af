// How a shrink changes a volume so that a crash after any write leaves a whole one.
//
// While a window is open on a handle, every HPFS write through it (hpfs_io.h) is sorted: a write to sectors
// that the volume on the disk leaves free (a structure's or a run's new place) goes to the disk at once,
// where it changes nothing the volume holds; a write to anything the volume on the disk uses (a pointer's
// sector, an old place, the bitmaps, the super and spare block) is held in memory, and reads see it. Commit
// then lays the held sectors down in the finish journal (finish_record.h), together with the bitmaps, the
// directory-band bitmap and the super and spare block as the volume in memory has them, and copies them to
// their places while the partition carries the in-progress type. So the disk holds, after every write, the
// volume as the last window left it (whole), or a marked partition whose finish copies the window again.
//
// Commit is called only where the volume in memory is whole: between two moves, never inside one. Places
// taken in memory for moves still to come are reserved: every window writes them as free.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine/api/records.h"
#include "engine/base/sector_bytes.h"
#include "engine/hpfs/hpfs_io.h"
#include "engine/hpfs/hpfs_volume.h"
#include "engine/recovery/journal_targets.h"

// Held sectors at which a caller closes the window at its next whole point (2 MiB).
constexpr size_t kHpfsWindowSects = 4096;

class HpfsMoveWindow final : public HpfsIoHold {
 public:
  // The volume in memory must be the one on the disk (its bitmaps written).
  HpfsMoveWindow(int handle, HpfsVolumeState& volume);
  // Takes the hold away; what is held and not committed is dropped, and the disk keeps the volume the last
  // window left.
  ~HpfsMoveWindow();
  HpfsMoveWindow(const HpfsMoveWindow&) = delete;
  HpfsMoveWindow& operator=(const HpfsMoveWindow&) = delete;

  // Keeps the partition's last sector, where every window's record goes, free in memory and on the disk,
  // and installs the hold. 1033 when the volume on the disk uses that sector, or a code of the handle.
  [[nodiscard]] int Open();
  // The record's sector goes back to the volume in memory (it lies where a shrink cuts, and nothing is
  // placed any more).
  void ReleaseRecordSector();

  // count sectors from first, taken in memory for a move still to come: written as free by every window
  // until Unreserve. A dirblk place inside the directory band is reserved in the directory-band bitmap.
  void Reserve(uint32_t first, uint32_t count);
  void Unreserve(uint32_t first);

  int Handle() const { return handle_; }
  size_t HeldSectors() const { return held_.size(); }
  bool Full() const { return held_.size() >= kHpfsWindowSects; }

  // One marked window over what is held: the volume keeps its size (a finish leaves the volume with these
  // moves done, its size unchanged).
  [[nodiscard]] int CommitMoves();
  // The window that gives the partition requestedSize sectors and the volume volumeSects (the new size
  // written in memory first); its finish gives the new volume.
  [[nodiscard]] int CommitNewSize(uint32_t requestedSize, uint32_t volumeSects);

  [[nodiscard]] int Read(uint32_t first, uint32_t count, uint8_t* buffer) override;
  [[nodiscard]] int Write(uint32_t first, uint32_t count, const uint8_t* buffer) override;
  void Overlay(uint32_t first, uint32_t count, uint8_t* buffer) const override;

 private:
  struct Range {
    uint32_t First, Count;
  };
  [[nodiscard]] int Commit(uint32_t operation, uint32_t finalSects, uint32_t volumeSects);
  bool FreeOnDisk(uint32_t lsn) const;
  void Hold(uint32_t first, uint32_t count, const uint8_t* bytes);
  // Holds what the disk is to have after the window: the bitmaps of the first bands (*bits receives them)
  // and the directory-band bitmap, reservations free, and the super and spare block.
  void HoldVolumeState(uint32_t bands, std::vector<uint8_t>* bits);
  void HoldUnlessSame(uint32_t first, uint32_t count, const uint8_t* bytes, bool same);
  [[nodiscard]] int JournalPlace(uint32_t need, uint32_t volumeSects, const std::vector<uint8_t>& bits,
                                  uint32_t* first) const;
  void TakeAsCommitted(uint32_t volumeSects, std::vector<uint8_t> bits);
  // What a held sector is in the volume the window leaves (the one in memory), for its block's kind;
  // bitmaps: the places of its bitmap blocks, ascending.
  JournalTarget HeldKind(uint32_t lsn, const std::vector<uint32_t>& bitmaps) const;

  int handle_;
  HpfsVolumeState& v_;
  pi* p_ = nullptr;
  bool installed_ = false;
  uint32_t recordAt_ = 0;
  bool recordReserved_ = false;
  std::map<uint32_t, SectorBytes> held_;
  std::vector<Range> reserved_;
  // The volume as the disk holds it: its size, its bitmaps and their places, its directory band and that
  // band's bitmap, its super and spare block.
  uint32_t committedSects_ = 0;
  std::vector<uint8_t> committedBits_;
  std::vector<uint32_t> committedLsns_;
  uint32_t committedBandFirst_ = 0, committedBandSects_ = 0;
  uint32_t committedDirBandAt_ = 0;
  std::vector<uint8_t> committedDirBand_;
  SectorBytes committedSuper_{}, committedSpare_{};
};
