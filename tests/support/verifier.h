// Independent checks of a disk image after a changing operation: the partition table as sfdisk reads it,
// fsck.fat -n on the partition's sectors, and a manifest of every file and directory read back through
// mtools. A changing test takes a manifest before the operation and expects the same one after it.
// Test-only: none of this goes through the engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/fat_oracles.h"

// One file or directory of a FAT volume.
struct ManifestEntry {
  std::string path;       // long name path from the root, "/DIR/Long Name.txt"
  bool directory = false;
  uint64_t size = 0;      // files only
  std::string attributes; // the letters mattrib shows (A, S, H, R), in its order
  std::string shortName;  // the 8.3 name as mdir shows it, "LONGFI~1 TXT"
  std::string stamp;      // date and time as mdir shows them
  std::string sha256;     // content, files only
};

struct Manifest {
  std::string label;   // volume label, blanks kept
  std::string serial;  // volume serial number as mdir shows it
  std::vector<ManifestEntry> entries;  // sorted by path
};

// Reads the manifest of the FAT volume starting at sector start of the image.
Manifest ReadManifest(const std::string& image, uint64_t start);
// Differences, one readable line each; empty when the two are equal.
std::string ManifestDifferences(const Manifest& before, const Manifest& after);
// Files (not directories) in the manifest.
size_t CountFiles(const Manifest& m);

// fsck.fat -n on the sectors [start, start + count) of the image, copied out (fat_oracles.h).
FsckReport FsckFat(const std::string& image, uint32_t start, uint32_t count);

// sfdisk --dump of the image with the image's own path taken out, so that copies compare equal.
std::string SfdiskTable(const std::string& image);

// Records a gtest failure unless sfdisk -V finds the image's table free of errors (it reports them on its
// output but answers 0 either way).
void ExpectTableVerifies(const std::string& image);

// The verifier of a changing test: fsck.fat -n clean and the manifest equal to before. Records gtest
// failures with the readable differences.
void ExpectVolumeIntact(const std::string& image, uint32_t start, uint32_t count, const Manifest& before);
