/*
 * Wraps one directory entry as an open file: the entry is copied in, type and length questions are
 * answered from that copy, and seek and read go to the owning FatVolume, which moves the cursor
 * fields. It also turns one path component into its blank-padded 8.3 name.
 */
#include "engine/fat/fat_file.h"

#include <cstring>

#include "engine/fat/fat_volume.h"

FatFile::FatFile(FatVolume* volume, const uint8_t* entry32) : Volume(volume) {
  std::memcpy(Entry, entry32, kDirEntryBytes);
  // Both cursor fields start at the entry's first cluster, so position 0 lies at chain index 0.
  StartCluster = CurCluster = DirEntry(Entry).FirstCluster();
  ClusterIndex = 0;
  Pos = 0;
}

bool FatFile::IsRegularFile() const { return DirEntry(const_cast<uint8_t*>(Entry)).IsRegularFile(); }
bool FatFile::IsDirectory() const {
  const DirEntry e(const_cast<uint8_t*>(Entry));
  // An entry that carries both the directory bit and the label bit does not count as a directory.
  return e.IsDirectory() && !e.IsLabel();
}
uint32_t FatFile::FileLength() const { return DirEntry(const_cast<uint8_t*>(Entry)).Size(); }
uint32_t FatFile::FileFirstSector() const { return Volume->ClusterToSector(StartCluster); }
int FatFile::FileSeek(uint32_t pos) { return Volume->Seek(*this, pos); }
int FatFile::FileRead(void* buffer, uint32_t count) { return Volume->Read(*this, buffer, count); }

const char* ShortNameOfComponent(const char* component, char name11[11]) {
  std::memset(name11, ' ', 11);
  int at = 0;
  bool inExtension = false;
  const char* s = component;
  for (; *s != '\0' && *s != '\\'; ++s) {
    // Only the first dot switches to the extension at slot 8; a later dot is copied like any
    // character while room remains, e.g. "A.B.C" gives "A       B.C" and returns the pointer at
    // its terminator.
    if (*s == '.' && !inExtension) {
      inExtension = true;
      at = 8;
    } else if (at < (inExtension ? 11 : 8)) {
      name11[at++] = *s;
    }
  }
  return s;
}
