// Where every file of a FAT volume keeps its content: the absolute image sectors of each file's clusters,
// found by walking the volume byte by byte. Used to show that a volume caught in the middle of a rewrite
// still holds every file's content in the same sectors, even while its FAT and directories are not
// readable as a whole. Test-only: it shares nothing with the engine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FileSectors {
  std::string path;  // 8.3 names, "/DIR/FILE.EXT"
  uint64_t size = 0;
  std::vector<uint64_t> sectors;  // absolute 512-byte sectors of the image, in file order
};

// Every regular file of the FAT volume starting at sector start of the image, its chains followed through
// FAT copy fatCopy.
std::vector<FileSectors> MapFileSectors(const std::string& image, uint64_t start, uint32_t fatCopy = 0);

// The volume as read through one FAT copy: its files, and a digest of everything outside readers such as
// fsck.fat and mtools base their findings on apart from file contents: the boot sector, that FAT copy,
// the root directory and every directory cluster reached from it. Two readings with the same digest give
// those readers the same tree with the same chains, so only the contents can differ.
struct FatReading {
  // false when the boot sector gives no FAT layout to read (or fatCopy is no copy of it): nothing else is
  // filled in then.
  bool read = true;
  std::vector<FileSectors> files;
  std::string metadataDigest;
  uint32_t fats = 0;
  bool fatCopiesDiffer = false;
  uint32_t lostClusters = 0;  // in use in the FAT, but in no chain of the tree
};
FatReading ReadFatVolume(const std::string& image, uint64_t start, uint32_t fatCopy = 0);
// SHA-256 of the first size bytes of the file's sectors as the image now holds them.
std::string HashOfSectors(const std::string& image, const FileSectors& file);
