// What a check hands to the front end's result screen. Byte counts are 64-bit: a 2 GB volume passes 2^31.
#pragma once

#include <cstdint>

// Statistics of a FAT volume's check, handed to uiShowFatCheck; byte totals are 64-bit, but the
// four cluster counts are 16-bit, so each holds at most 65535.
struct FatCheckResult {
  uint64_t BytesInFiles;
  uint64_t BytesInDirs;
  uint64_t BytesSlack;
  uint64_t BytesUsed;
  uint64_t BytesFree;
  uint64_t BytesBad;
  uint64_t BytesTotal;
  uint16_t ClustersUsed, ClustersFree, ClustersBad, ClustersTotal;
  uint32_t Files;
  uint32_t HiddenFiles;
  uint32_t Dirs;
  uint32_t HiddenDirs;
  uint64_t BytesInEas;
  uint32_t FilesWithEas;
  uint32_t DirsWithEas;
  uint64_t BytesInLongNames;
  uint32_t FilesWithLongNames;
  uint32_t DirsWithLongNames;
};

// Statistics of an HPFS volume's check, handed to uiShowHpfsCheck: most areas are given both in
// 64-bit bytes and in 32-bit sector counts.
struct HpfsCheckResult {
  uint64_t BytesInFiles;
  uint64_t BytesSlack;
  uint64_t BytesInDirs;
  uint64_t BytesInFnodes;
  uint64_t BytesReserved;
  uint64_t BytesUsed;
  uint64_t BytesFree;
  uint64_t BytesBad;
  uint64_t BytesTotal;
  uint32_t SectsInFiles;
  uint32_t SectsInDirs;
  uint32_t SectsInFnodes;
  uint32_t SectsReserved;
  uint32_t SectsUsed;
  uint32_t SectsFree;
  uint32_t SectsBad;
  uint32_t SectsTotal;
  uint32_t Files;
  uint32_t Dirs;
  uint64_t BytesInEas;
  uint32_t FilesAndDirs;
  uint32_t SectsInEas;
};
