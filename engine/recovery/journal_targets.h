// Where a finish journal (finish_record.h) may write: the kinds of sector each journaled change writes in
// its marked window, one table for the writers and for the finish. A writer names the kind of every block
// it adds, and FinishJournal::Add refuses a kind its change never writes; before a journal is replayed, the
// finish tells what every sector it writes is in the volume the journal leaves, and refuses a journal that
// writes over anything else (a file's data, a boot area the change does not own, another directory).
//
// The kinds are told in the volume as the journal leaves it: after a crash inside the window the disk holds
// some of the journal's blocks and not others, and only the volume with every block copied is one whole
// volume to tell them in.
#pragma once

#include <cstdint>

enum class JournalTarget : uint8_t {
  // A FAT volume.
  kFatBootSector,
  kFatReservedSector,  // after the boot sector, before the first FAT
  kFatTable,           // a sector of a copy of the FAT
  kFatRootDirectory,
  kFatDirectory,       // a sector of a subdirectory's cluster
  kFatFileCluster,
  kFatFreeCluster,
  kFatBadCluster,
  kFatPastVolume,      // past the volume's last cluster
  // An HPFS volume: its system area, told by the places,
  kHpfsBootSector,
  kHpfsBootArea,       // the system area but for the boot sector, the super block and the spare block
  kHpfsSuperBlock,
  kHpfsSpareBlock,
  // and the kinds past it, from here on.
  kHpfsBitmap,         // a band's bitmap block
  kHpfsBitmapList,
  kHpfsDirBandBitmap,
  kHpfsDirBand,        // a dirblk's place inside the directory band, used or free
  kHpfsFnode,
  kHpfsDirblk,         // a dirblk outside the directory band
  kHpfsAllocSector,
  kHpfsSystemList,     // the bad-block list, the hot-fix map and its sectors, spare dirblks, code pages, user IDs
  kHpfsFileData,       // a run of a file's data or of an extended attribute's
  kHpfsBadSector,
  kHpfsFree,
  kHpfsPastVolume,
};

// Whether the window of operation (kFinish*) writes sectors of that kind.
bool JournalMayWrite(uint32_t operation, JournalTarget kind);

// The kind in the user's words: "a file's data", "the super block".
const char* JournalTargetName(JournalTarget kind);
