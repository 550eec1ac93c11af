// One open file or directory of a FatVolume, positioned by byte.
#pragma once

#include <cstdint>

#include "engine/fat/fat_dir_entry.h"

class FatVolume;

class FatFile {
 public:
  // ClusterIndex of a file whose last seek ran off its chain.
  static constexpr uint16_t kNoIndex = 0xFFFF;

  FatFile(FatVolume* volume, const uint8_t* entry32);

  bool IsRegularFile() const;
  bool IsDirectory() const;
  uint32_t FileLength() const;
  // The file's first sector, relative to the partition.
  uint32_t FileFirstSector() const;
  [[nodiscard]] int FileSeek(uint32_t pos);
  [[nodiscard]] int FileRead(void* buffer, uint32_t count);

  FatVolume* Volume;
  uint8_t Entry[kDirEntryBytes];
  uint16_t StartCluster;
  uint16_t CurCluster;    // the cluster that holds Pos
  uint16_t ClusterIndex;  // index of CurCluster in the chain; kNoIndex after a failed seek
  uint32_t Pos;
};

// The blank-padded 8.3 form of one path component: up to 8 name characters, a dot, up to 3 extension
// characters; characters past either limit are dropped. Answers where the component ends.
const char* ShortNameOfComponent(const char* component, char name11[11]);
