// Disk images for the FAT resize: one primary FAT partition made by fdisk and mkfs.fat with free cylinders
// behind it, filled by mtools; the resize run through a fresh engine; and the verifier's checks of the result.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/fat_fixtures.h"
#include "tests/support/recording_disk.h"
#include "tests/support/verifier.h"

struct ResizeDisk {
  FatDisk disk;         // the partition and its volume
  int heads = 16, sectors = 63;
  uint32_t cylSects = 0;
  uint32_t bytesPerCluster = 0;
  std::string argument;  // the engine's disk argument: the image, with its geometry when not 16 x 63

  uint32_t PartitionSizeForCylinders(uint32_t cylinders) const { return cylinders * cylSects - disk.start; }
};

struct ResizeDiskShape {
  uint32_t diskCylinders;
  uint32_t partitionCylinders;
  int fatBits;
  uint8_t type;
  std::string mkfsExtra;  // "-s 4", "-r 112" ...
  int heads = 16, sectors = 63;
};
ResizeDisk MakeResizeDisk(const std::string& image, const ResizeDiskShape& shape);

// The rich volume of the FAT tests (long names, hidden files, fragments, a 40-level tree ...) on a partition
// of shape.partitionCylinders cylinders of a disk of diskCylinders.
ResizeDisk RichResizeDisk(const std::string& image, const VolumeShape& shape, uint32_t diskCylinders);

// mtools work on the volume in one shell.
void FillVolume(const std::vector<std::string>& mtoolsLines);
// Files and a directory with children at the start; a filler that takes all but `tailClusters` clusters;
// files, fragments and a directory with children in those last clusters; then the filler is deleted.
void PlaceDataAtBothEnds(const ResizeDisk& d, uint32_t tailClusters);
// MakeResizeDisk, then PlaceDataAtBothEnds.
ResizeDisk MakeDiskWithDataAtBothEnds(const std::string& image, const ResizeDiskShape& shape, uint32_t tailClusters);
// A file of the given size, content from PatternContent(path).
std::string PutCommand(const ResizeDisk& d, const std::string& path, uint64_t size);
// Files of the given names and sizes into one directory ("::/DIR/"), in that order, with one mcopy;
// contents as PutCommand gives them.
std::string PutFilesCommand(const ResizeDisk& d, const std::string& directory,
                            const std::vector<std::pair<std::string, uint64_t>>& files);

// enResize through a fresh engine opened on the disk; answers its code. With direct, ResizeFat itself is
// called with exactly newSize (no grid, no limits). The scripted user starts afresh and, when cancelAt is
// not 0, answers Cancel from that progress call on; TheUi() holds the calls afterwards.
int ResizeOnImage(const ResizeDisk& d, uint32_t newSize, bool direct = false, uint64_t cancelAt = 0);
// The diagnostic lines the engine wrote during the last ResizeOnImage.
const std::string& LastResizeLog();

// The verifier after a resize: the table as sfdisk dumps it (start kept, the new size and type), fsck.fat
// -n clean on the new partition, the manifest as before, the FAT width and cluster count fsck reports.
struct ResizeExpectation {
  uint32_t size;
  uint8_t type;
  uint32_t fatBits = 0;   // 0: not checked
  uint32_t clusters = 0;  // 0: not checked
};
void ExpectResized(const ResizeDisk& d, const ResizeExpectation& e, const Manifest& before);

// The resizes the crash replays cut: a disk and the size it is resized to.
struct ResizeCrashCase {
  const char* name;
  ResizeDiskShape shape;
  bool rich;               // the rich volume of the FAT tests (long names, fragments, a 40-level tree) first
  uint32_t tailClusters;   // data at both ends: this many clusters at the end (0: none placed)
  uint32_t newCylinders;
  uint8_t newType;
};
inline void PrintTo(const ResizeCrashCase& c, std::ostream* os) { *os << c.name; }
// FAT16 and FAT12 grows and shrinks that move clusters, one FAT12 grow to a 16-bit FAT among them.
const std::vector<ResizeCrashCase>& ResizeCrashCases();
ResizeDisk MakeCrashCaseDisk(const ResizeCrashCase& c, const std::string& image);
// The case's resize of d to newSize sectors through a fresh engine (ResizeFat itself), moving clusters
// three at a time: the writes that reached the disk. A resize that does not answer 0 is a test failure.
std::vector<RecordedWrite> RecordedCrashCaseResize(const ResizeDisk& d, uint32_t newSize);

// The partition's entry of the image's MBR.
struct MbrEntry {
  uint8_t type;
  uint32_t start, size;
};
MbrEntry ReadMbrEntry(const std::string& image, int slot = 0);
