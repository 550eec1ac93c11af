#include "engine/recovery/journal_targets.h"

#include <initializer_list>

#include "engine/recovery/finish_record.h"

namespace {

using enum JournalTarget;

constexpr uint32_t Kinds(std::initializer_list<JournalTarget> kinds) {
  uint32_t mask = 0;
  for (JournalTarget k : kinds) mask |= 1u << static_cast<uint32_t>(k);
  return mask;
}

static_assert(static_cast<uint32_t>(kHpfsPastVolume) < 32);

// A shrink's window of moves rewrites the holders of the structures it moved and gives up their old places
// (free once it is done, or a dirblk's place of the band), and writes the bitmaps, the bitmap list, the
// directory-band bitmap, the super and the spare block as the moves leave them.
constexpr uint32_t kShrinkMoves =
    Kinds({kHpfsSuperBlock, kHpfsSpareBlock, kHpfsBitmap, kHpfsBitmapList, kHpfsDirBandBitmap, kHpfsDirBand,
           kHpfsFnode, kHpfsDirblk, kHpfsAllocSector, kHpfsSystemList, kHpfsFree});

struct Row {
  uint32_t Operation;
  uint32_t Kinds;
};

constexpr Row kRows[] = {
    // The new boot sector, FAT copies and root directory (over the old system area and the clusters it
    // takes), and the directories whose entries the vacating or the shift of cluster numbers changed.
    {kFinishFatResize, Kinds({kFatBootSector, kFatTable, kFatRootDirectory, kFatDirectory})},
    // The FAT and the directories whose entries follow the clusters the vacating moved.
    {kFinishConversionVacate, Kinds({kFatTable, kFatRootDirectory, kFatDirectory})},
    {kFinishMoveVacate, Kinds({kFatTable, kFatRootDirectory, kFatDirectory})},
    // The boot sector, super and spare block, the bitmaps (the new bands' too), the new bitmap list, and
    // the bad-block list and hot-fix map that grow with the volume.
    {kFinishHpfsGrow, Kinds({kHpfsBootSector, kHpfsSuperBlock, kHpfsSpareBlock, kHpfsBitmap, kHpfsBitmapList,
                             kHpfsSystemList})},
    {kFinishHpfsShrinkMoves, kShrinkMoves},
    // The commit's window also gives the boot sector the new size, and writes what it still holds for the
    // area it cuts off (the bitmap blocks of the bands it drops).
    {kFinishHpfsShrink, kShrinkMoves | Kinds({kHpfsBootSector, kHpfsPastVolume})},
    // The conversion's last window: the old boot area becomes the HPFS system area.
    {kFinishConversion, Kinds({kHpfsBootSector, kHpfsBootArea, kHpfsSuperBlock, kHpfsSpareBlock})},
};

}  // namespace

bool JournalMayWrite(uint32_t operation, JournalTarget kind) {
  for (const Row& row : kRows) {
    if (row.Operation == operation) return (row.Kinds >> static_cast<uint32_t>(kind) & 1u) != 0;
  }
  return false;
}

const char* JournalTargetName(JournalTarget kind) {
  switch (kind) {
    case kFatBootSector: return "the boot sector";
    case kFatReservedSector: return "a reserved sector";
    case kFatTable: return "the FAT";
    case kFatRootDirectory: return "the root directory";
    case kFatDirectory: return "a directory";
    case kFatFileCluster: return "a file's data";
    case kFatFreeCluster: return "a free cluster";
    case kFatBadCluster: return "a bad cluster";
    case kFatPastVolume: return "a sector past the volume";
    case kHpfsBootSector: return "the boot sector";
    case kHpfsBootArea: return "the boot area";
    case kHpfsSuperBlock: return "the super block";
    case kHpfsSpareBlock: return "the spare block";
    case kHpfsBitmap: return "a bitmap block";
    case kHpfsBitmapList: return "the bitmap list";
    case kHpfsDirBandBitmap: return "the directory band's bitmap";
    case kHpfsDirBand: return "the directory band";
    case kHpfsFnode: return "an fnode";
    case kHpfsDirblk: return "a dirblk";
    case kHpfsAllocSector: return "an allocation sector";
    case kHpfsSystemList: return "a list of the system's";
    case kHpfsFileData: return "a file's data";
    case kHpfsBadSector: return "a bad sector";
    case kHpfsFree: return "a free sector";
    case kHpfsPastVolume: return "a sector past the volume";
  }
  return "a sector";
}
