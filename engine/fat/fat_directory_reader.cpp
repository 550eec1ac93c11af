/*
 * Steps through one directory a piece at a time. Start picks the directory and sizes the buffer.
 * Each Next reads one piece into it: the whole root area once, or the next cluster of a
 * subdirectory, found by following the in-memory FAT.
 */
#include "engine/fat/fat_directory_reader.h"

#include "engine/api/result_codes.h"
#include "engine/fat/fat_io.h"
#include "engine/fat/fat_table.h"

int DirectoryReader::Start(uint16_t cluster) {
  root_ = cluster == 0;
  cluster_ = cluster;
  started_ = false;
  finished_ = false;
  steps_ = 0;
  const uint64_t rootBytes = static_cast<uint64_t>(parms_.RootDirSects) * parms_.BytesPerSect;
  const uint64_t need = root_ ? rootBytes : parms_.BytesPerCluster;
  return bytes_.Allocate(need);
}

int DirectoryReader::Next(bool* done) {
  *done = false;
  if (finished_) {
    *done = true;
    return kOk;
  }
  if (root_) {
    if (started_) {
      finished_ = *done = true;
      return kOk;
    }
    started_ = true;
    first_ = parms_.FirstRootSect;
    sectors_ = parms_.RootDirSects;
  } else {
    if (started_) {
      // After the first piece, the next cluster comes from the FAT entry of the current one. A
      // value at or above kFatEnd ends the chain.
      const uint16_t v = parms_.Fat[cluster_];
      if (v >= kFatEnd) {
        finished_ = *done = true;
        return kOk;
      }
      if (!IsDataCluster(v, parms_.HighestCluster)) return kFatInvalidDirCluster;
      cluster_ = v;
    } else if (!IsDataCluster(cluster_, parms_.HighestCluster)) {
      return kFatInvalidDirCluster;
    }
    started_ = true;
    // Counting steps bounds a looping chain: more steps than the highest cluster number means the
    // chain cannot be valid.
    if (++steps_ > parms_.HighestCluster) return kFatInvalidDirCluster;
    first_ = FirstSectorOfCluster(parms_, cluster_);
    sectors_ = parms_.SectsPerCluster;
  }
  entries_ = sectors_ * (parms_.BytesPerSect / kDirEntryBytes);
  // The root piece is capped at the volume's root entry count, even if its sectors hold more.
  if (root_ && parms_.RootEntries < entries_) entries_ = parms_.RootEntries;
  return FatReadRun(handle_, parms_.BytesPerSect, first_, sectors_, bytes_.get());
}
