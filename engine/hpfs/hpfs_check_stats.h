// What an HPFS check counts; the check's result record is built from it.
#pragma once

#include <cstdint>

struct HpfsCheckStats {
  uint32_t TotalSects;     // sectors of the volume
  uint32_t SystemSects;    // system area, bitmaps and their list, lists, band and its bitmap, tables, code pages
  uint32_t UsedBandSects;  // directory-band sectors of its used dirblks
  uint32_t DirblkSects;    // 4 per dirblk the walk visits
  uint32_t Dirs;           // each owns one fnode sector
  uint32_t Files;          // each owns one fnode sector
  uint64_t FileBytes;      // sizes of the files from their directory entries
  uint32_t FileSects;      // sectors of the files' data runs
  uint32_t AllocSects;     // allocation sectors of the files' data trees
  uint32_t EaSects;        // extended-attribute runs and values kept outside fnodes
  uint32_t EaAllocSects;   // allocation sectors of extended-attribute trees
  uint32_t BadSects;       // entries of the bad-block list
  uint32_t ReserveSects;   // min(TotalSects / 50, 4,096), at most the free sectors
  uint32_t FreeSects;      // free sectors less the reserve
  uint32_t SpareDirblksInUse;  // spare dirblks the walk found in the directory tree
};
