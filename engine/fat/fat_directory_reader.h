// Reading one directory of a FAT volume in pieces, with the sector each entry lives in: the root area in
// one piece, a subdirectory one cluster at a time along the in-memory FAT.
#pragma once

#include <cstdint>

#include "engine/base/heap_block.h"
#include "engine/fat/fat_dir_entry.h"
#include "engine/fat/fat_params.h"

class DirectoryReader {
 public:
  DirectoryReader(int handle, const FatParms& parms) : handle_(handle), parms_(parms) {}

  // Starts on the directory whose first cluster is cluster; 0 names the root. 0 or 3.
  [[nodiscard]] int Start(uint16_t cluster);
  // Reads the next piece; *done when the directory has no more. 0, 2004 (a chain that leaves the
  // clusters or runs longer than the volume), or an I/O code.
  [[nodiscard]] int Next(bool* done);

  uint32_t Entries() const { return entries_; }
  DirEntry Entry(uint32_t i) const { return DirEntry(bytes_.get() + static_cast<uint64_t>(i) * kDirEntryBytes); }
  // The sector that holds entry i of the piece, and the entry's index within it.
  uint32_t SectorOf(uint32_t i) const { return first_ + i / (parms_.BytesPerSect / kDirEntryBytes); }
  uint16_t IndexInSector(uint32_t i) const {
    return static_cast<uint16_t>(i % (parms_.BytesPerSect / kDirEntryBytes));
  }

 private:
  int handle_;
  const FatParms& parms_;
  HeapBlock<uint8_t> bytes_;
  uint16_t cluster_ = 0;  // the cluster of the piece just read; 0 for the root
  bool root_ = false;
  bool started_ = false;
  bool finished_ = false;
  uint32_t steps_ = 0;
  uint32_t first_ = 0;
  uint32_t sectors_ = 0;
  uint32_t entries_ = 0;
};

// Visits every entry of the directory up to its end mark. visit(reader, i) answers 0 to go on,
// kStopVisiting to stop, or a code that ends the walk.
constexpr int kStopVisiting = -1;
template <class Visit>
[[nodiscard]] int ForEachDirectoryEntry(DirectoryReader& reader, uint16_t cluster, Visit visit) {
  if (int rc = reader.Start(cluster)) return rc;
  for (;;) {
    bool done = false;
    if (int rc = reader.Next(&done)) return rc;
    if (done) return 0;
    for (uint32_t i = 0; i < reader.Entries(); ++i) {
      if (reader.Entry(i).IsEnd()) return 0;
      const int rc = visit(reader, i);
      if (rc == kStopVisiting) return 0;
      if (rc != 0) return rc;
    }
  }
}

// An entry that names a subdirectory: not deleted, no long-name piece, no label, not "." or "..".
inline bool NamesSubdirectory(const DirEntry& e) {
  return !e.IsDeleted() && !e.IsEnd() && e.IsDirectory() && !e.IsLabel() && !e.IsDotEntry();
}
// An entry whose first cluster belongs to it: a file or a subdirectory (long-name pieces, dots, deleted
// entries and labels excluded).
inline bool OwnsClusters(const DirEntry& e) {
  return !e.IsDeleted() && !e.IsEnd() && !e.IsLongName() && !e.IsDotEntry() && !e.IsLabel();
}
