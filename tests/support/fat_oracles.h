// What outside tools say about a FAT volume inside a disk image: fsck.fat on the volume cut out of the
// image (it has no offset option), and mtools through the image offset. Test-only.
#pragma once

#include <cstdint>
#include <string>

// A disk image with one primary FAT partition at sector 63 filling whole cylinders of 16 heads x 63
// sectors, as fdisk writes it, and the volume made on it by mkfs.fat.
struct FatDisk {
  std::string image;
  uint32_t start = 0;
  uint32_t count = 0;
};
constexpr int kFatDiskHeads = 16;
constexpr int kFatDiskSectors = 63;
FatDisk MakeFatDisk(const std::string& image, uint32_t cylinders, int fatBits, uint8_t type, const std::string& label,
                    const std::string& mkfsExtra = "");

// Runs an mtools command ("mdir", "mcopy" ...) on the volume; args follow the image argument.
std::string Mtools(const FatDisk& disk, const std::string& command, const std::string& args, int* status = nullptr);

// Copies the volume's sectors into a file of their own.
void ExtractVolume(const FatDisk& disk, const std::string& volumeFile);

// fsck.fat -n -v -l on a volume file.
struct FsckReport {
  int status = -1;
  bool clean = false;  // nothing to report
  uint32_t entries = 0;  // "N files": every entry checked, label and directories included
  uint32_t usedClusters = 0;
  uint32_t dataClusters = 0;
  uint32_t longNamed = 0;  // entries listed with their short name behind a long one
  uint32_t longNameEntries = 0;  // directory entries those long names take (ASCII names)
  uint32_t bytesPerSector = 0, bytesPerCluster = 0, reservedSectors = 0, fats = 0, fatBits = 0;
  uint32_t sectorsPerFat = 0, rootEntries = 0, firstRootSector = 0, firstDataSector = 0, totalSectors = 0;
  std::string output;
};
FsckReport RunFsck(const std::string& volumeFile);
FsckReport FsckOfDisk(const FatDisk& disk, const std::string& scratchFile);

// The tree as mtools lists it.
struct MtoolsListing {
  uint32_t dirs = 0;    // without "." and ".."
  uint32_t files = 0;   // hidden ones included
  uint32_t hidden = 0;  // hidden files
  uint64_t bytes = 0;   // sizes of all files
  uint64_t freeBytes = 0;
};
MtoolsListing ListVolume(const FatDisk& disk);
