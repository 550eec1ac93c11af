// A FAT volume opened for reading files: its boot sector and whole FAT in memory, files and directories
// read cluster by cluster through a one-cluster cache, and extended-attribute sets read by handle.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/api/records.h"
#include "engine/base/heap_block.h"
#include "engine/fat/fat_file.h"
#include "engine/fat/fat_params.h"

// A partition record with an open partition handle, closed (and unlocked) when the object goes.
class PartitionLock {
 public:
  explicit PartitionLock(pi* p);
  virtual ~PartitionLock();
  PartitionLock(const PartitionLock&) = delete;
  PartitionLock& operator=(const PartitionLock&) = delete;

  [[nodiscard]] int GetStatus() const { return Status; }

  pi* Pi;          // not owned
  int Locked = 0;  // 1 while the object holds the volume lock
  int Status = 0;  // result of the last operation
  int Handle = -1;
  int UnlockMode = 0;  // passed to kvLogUnlock
};

class FatVolume : public PartitionLock {
 public:
  static constexpr uint16_t EndMark = 0xFFF8;
  static constexpr uint16_t BadMark = 0xFFF7;
  static constexpr uint16_t kNoCluster = 0xFFFF;

  // Opens and loads; the caller tests GetStatus.
  explicit FatVolume(pi* p);
  ~FatVolume() override;

  [[nodiscard]] int Load();
  [[nodiscard]] int ReadSectors(void* buffer, uint32_t sector, uint32_t count);
  // "\DIR\FILE.EXT", optionally behind a drive prefix. 0 with the file, 504 when a component is missing
  // or a file stands where a directory must, 3, or a read error.
  [[nodiscard]] int OpenFileByPath(const char* path, std::unique_ptr<FatFile>* out);
  [[nodiscard]] int Seek(FatFile& file, uint32_t pos);
  [[nodiscard]] int Read(FatFile& file, void* buffer, uint32_t count);

  // Extended-attribute sets of "EA DATA. SF".
  [[nodiscard]] int OpenEaFile();
  [[nodiscard]] int EaHandleToCluster(uint16_t handle, uint32_t* cluster);
  // The whole record of a handle into buffer; 3000 when it (or one cluster) does not fit into size bytes.
  [[nodiscard]] int ReadEaSet(uint16_t handle, uint8_t* buffer, uint32_t size);

  const uint16_t* GetFatTable() const { return Parms.Fat.get(); }
  const FatGeometry& Geometry() const { return Parms; }
  uint16_t GetBytesPerSect() const { return Parms.BytesPerSect; }
  uint8_t GetSectsPerCluster() const { return Parms.SectsPerCluster; }
  uint16_t GetBytesPerCluster() const { return Parms.BytesPerCluster; }
  uint32_t GetEntriesPerSect() const { return Parms.BytesPerSect / kDirEntryBytes; }
  uint32_t GetRootDirSects() const { return Parms.RootDirSects; }
  uint32_t GetFirstDataSect() const { return Parms.FirstDataSect; }
  uint32_t ClusterToSector(uint32_t cluster) const { return FirstSectorOfCluster(Parms, cluster); }

  FatParms Parms{};  // boot sector, layout and FAT; SeenMap and EaMap stay null
  HeapBlock<uint8_t> ClusterBuf;
  uint32_t ClusterBufSize = 0;
  uint32_t SectsPerCluster = 0;
  uint16_t CachedCluster = kNoCluster;
  std::unique_ptr<FatFile> EaFile;
  uint8_t EaHeader[512] = {};
  HeapBlock<uint16_t> EaIndex;
  uint32_t EaIndexEntries = 0;

 private:
  [[nodiscard]] int Keep(int rc) {
    Status = rc;
    return rc;
  }
  void Release();
  [[nodiscard]] int FindInRoot(const char name11[11], uint8_t* sector, uint8_t found[kDirEntryBytes]);
  [[nodiscard]] int FindInDirectory(FatFile& dir, const char name11[11], uint8_t* sector,
                                    uint8_t found[kDirEntryBytes]);
};
