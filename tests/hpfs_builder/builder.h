// Test-only HPFS volume builder: lays out a volume from a declared tree (volume_design.h) inside an image
// file, and answers its own counts, the place of every structure and the manifest Linux should list.
// It shares no code with the engine, so that a misreading of the on-disk format is not shared either.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/hpfs_builder/manifest.h"
#include "tests/hpfs_builder/volume_design.h"

namespace sorvane::hpfs_builder {

// Where the volume goes: sectors from `start` of an existing image file (its region must be zero,
// as a new sparse file is). The boot sector records `start` as hidden sectors and `partitionSectors`
// (0: the volume's size) as the partition size.
struct Placement {
  std::string image;
  uint32_t start = 0;
  uint32_t partitionSectors = 0;
  uint16_t heads = 255;
  uint16_t sectorsPerTrack = 63;
};

// The builder's own figures, named as the check counts them.
struct Counts {
  uint32_t totalSects = 0;
  uint32_t systemSects = 0;     // boot area, bitmap list and blocks, bad-block list, directory band and its
                                // bitmap, user-ID table, hot-fix map and spares, spare dirblks, code pages
  uint32_t usedBandSects = 0;   // 4 per used directory block of the directory band
  uint32_t dirblkSects = 0;     // 4 per directory block, in the band or not
  uint32_t dirs = 0;            // the root included
  uint32_t files = 0;           // links included
  uint64_t fileBytes = 0;
  uint32_t fileSects = 0;
  uint32_t allocSects = 0;      // allocation sectors of files' data
  uint32_t eaSects = 0;         // lists and values kept outside fnodes
  uint32_t eaAllocSects = 0;    // allocation sectors of attribute lists and values
  uint32_t badSects = 0;
  uint32_t freeSects = 0;       // free in the band bitmaps
  // More figures for tests.
  uint32_t dirblks = 0;
  uint32_t dirblksOutsideBand = 0;
  uint32_t eas = 0;
  uint32_t neededEas = 0;
  uint32_t hotfixes = 0;
  uint32_t bandDirblks = 0;     // directory blocks the band holds
  uint32_t freeBandDirblks = 0;
};

struct Run {
  uint32_t logical = 0;  // first sector within the file or list
  uint32_t count = 0;
  uint32_t lsn = 0;
};

// Where one entry's structures are, for tests that change a chosen structure.
struct NodeLayout {
  uint32_t fnode = 0;
  uint32_t direntDirblk = 0;  // the directory block holding its entry, and the entry's byte offset there
  uint32_t direntOffset = 0;
  std::vector<Run> runs;           // data runs
  std::vector<uint32_t> anodes;    // allocation sectors of the data tree
  int allocDepth = 1;              // 1: the runs are in the fnode
  std::vector<uint32_t> dirblks;   // a directory's blocks, its top block first
  int dirblkDepth = 0;
  std::vector<Run> eaRuns;         // list and value runs
  std::vector<uint32_t> eaAnodes;
};

struct VolumeLayout {
  uint32_t superBlock = 16, spareBlock = 17;
  uint32_t rootFnode = 0;
  uint32_t bitmapList = 0;
  uint32_t bitmapListSectors = 0;
  std::vector<uint32_t> bandBitmaps;
  uint32_t dirBandFirst = 0, dirBandLast = 0, dirBandBitmap = 0;
  uint32_t uidTable = 0;
  uint32_t hotfixMap = 0;
  std::vector<uint32_t> hotfixSpares;
  std::vector<uint32_t> spareDirblks;
  std::vector<uint32_t> badBlockList;
  uint32_t codePageInfo = 0;
  std::vector<uint32_t> codePageData;
  std::map<std::string, NodeLayout> nodes;  // by manifest path; "." is the root
};

struct BuiltVolume {
  Counts counts;
  VolumeLayout layout;
  Manifest manifest;  // what Linux lists when it mounts the volume with uid=0,gid=0,umask=022
};

// Lays out the volume and writes it. A design that cannot be built (names that clash, too little room,
// a shape that cannot hold its runs) throws std::runtime_error.
BuiltVolume BuildVolume(const VolumeDesign& design, const Placement& placement);

// Mount options the manifest assumes.
constexpr const char* kMountOwner = "uid=0,gid=0,umask=022";

// Recomputes the super and spare block checksums of the volume at `start` (after a test changed one).
void RefreshChecksums(const std::string& image, uint32_t start);

}  // namespace sorvane::hpfs_builder
