/*
 * Builds the standard test disk in two stages: an empty sparse 64 MiB image gets its
 * cylinder-aligned table from fdisk, then every data partition gets a FAT file system and,
 * optionally, mtools files. BuildClassicDisk calls BuildClassicTable first, so mkfs.fat and mtools
 * always write into partitions that already exist.
 */
#include "tests/support/classic_disk.h"

#include "tests/support/disk_image.h"

void BuildClassicTable(const std::string& path) {
  MakeSparseImage(path, 64ull * 1024 * 1024);
  // Each spec is kind, first cylinder, last cylinder, type and active flag; the extended entry
  // takes no type.
  FdiskClassic(path, ClassicDisk::kHeads, ClassicDisk::kSectors,
               {{'p', 0, 19, 0x06, true}, {'p', 20, 39, 0x01}, {'e', 40, 109}, {'l', 40, 69, 0x04},
                {'l', 70, 99, 0x01}});
}

void BuildClassicDisk(const std::string& path, bool withFiles) {
  using D = ClassicDisk;
  BuildClassicTable(path);
  struct Volume {
    uint32_t start, size;
    int bits;
    const char* label;
  };
  const Volume volumes[] = {{D::kP1Start, D::kP1Size, 16, "BIGFAT"},
                            {D::kP2Start, D::kP2Size, 12, "SMALL12"},
                            {D::kL5Start, D::kL5Size, 16, "LOGIC16"},
                            {D::kL6Start, D::kL6Size, 12, "LOGIC12"}};
  // The extended partition itself gets no file system; only the logicals inside it do.
  for (const Volume& v : volumes) {
    MkfsFat(path, v.start, v.size, v.bits, v.label);
    if (!withFiles) continue;
    PutFile(path, v.start, "README.TXT", std::string("Volume ") + v.label + "\r\n");
    MakeDir(path, v.start, "DOCS");
    PutFile(path, v.start, "DOCS/NOTES.TXT", std::string(3000, 'n'));
  }
}
