// What the sectors of an HPFS volume are, as its check gives each one an owner: the system area, the
// bitmaps and the lists the super and spare block name, the directory band, the fnodes, dirblks and
// allocation sectors of the tree, the runs of files' data and extended attributes, and the sectors it leaves
// free. The finish tells by it where the blocks of a journal (journal_targets.h) land in the volume the
// finish leaves (read through the finish's plan laid over the disk: engine/base/planned_disk.h).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/hpfs/hpfs_ownership.h"
#include "engine/hpfs/hpfs_volume.h"
#include "engine/recovery/journal_targets.h"

// A sector of the system area, by its place: the boot sector, the super block, the spare block or the rest
// of the boot area.
JournalTarget HpfsSystemAreaKind(uint32_t lsn);

class HpfsSectorKinds {
 public:
  struct Range {
    uint32_t First, Count;
  };

  // The volume of p, checked (CheckHpfsVolume); the kinds of the sectors of wanted (ascending ranges apart
  // from each other) are kept. Nothing is written. 0, or the code of the check that stops it: a volume that
  // does not check is one whose sectors cannot be told apart.
  [[nodiscard]] int Identify(pi* p, std::vector<Range> wanted);

  // The kind of a sector of wanted in the volume identified.
  JournalTarget KindOf(uint32_t lsn) const;

 private:
  // The owner recorded for lsn (0: none, else the owner's value + 1), or null when lsn is not wanted.
  const uint8_t* OwnerOf(uint32_t lsn) const;

  HpfsVolumeState volume_;
  std::vector<Range> wanted_;
  std::vector<uint64_t> offsets_;  // of each range's first sector in owners_
  std::vector<uint8_t> owners_;
  std::vector<uint32_t> bitmaps_;  // the bitmap blocks' places, ascending
  uint32_t bitmapList_ = 0, dirBandBitmap_ = 0;
};
