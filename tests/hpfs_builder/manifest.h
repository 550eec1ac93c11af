// A listing of an HPFS volume as Linux shows it: every entry's path, type, size, mode, owner, time and
// content hash, and the volume's free space. The builder writes the one it expects; the kernel oracle
// reads the one the kernel sees; tests compare the two.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sorvane::hpfs_builder {

struct ManifestEntry {
  std::string path;  // from the volume's root, '/' between names, "." for the root; raw name bytes
  char type = 'f';   // 'd' directory, 'f' file, 'l' symbolic link
  uint64_t size = 0;  // a directory's size is 2,048 bytes per directory block, as the kernel counts it
  uint32_t mode = 0;  // st_mode, type bits included
  uint32_t uid = 0;
  uint32_t gid = 0;
  int64_t mtime = 0;
  std::string sha256;  // of a file's content; empty for the others
  std::string target;  // of a link

  bool operator==(const ManifestEntry&) const = default;
};

// What statfs reports: sectors in the volume and free in the band bitmaps; directory blocks of the
// directory band and free ones in its bitmap.
struct VolumeFigures {
  uint64_t sectors = 0;
  uint64_t freeSectors = 0;
  uint64_t bandDirblks = 0;
  uint64_t freeBandDirblks = 0;

  bool operator==(const VolumeFigures&) const = default;
};

struct Manifest {
  VolumeFigures volume;
  std::vector<ManifestEntry> entries;  // sorted by path

  void Sort();
  const ManifestEntry* Find(const std::string& path) const;
  // Directories (the root included), files (links included), bytes in files.
  uint64_t Directories() const;
  uint64_t Files() const;
  uint64_t FileBytes() const;
};

std::string FormatManifest(const Manifest& manifest);
// Reads what FormatManifest wrote; a malformed line throws std::runtime_error.
Manifest ParseManifest(const std::string& text);

struct CompareOptions {
  bool times = true;
  bool directorySizes = true;
  bool volume = true;
};
// An empty text when both agree, else one line per difference.
std::string ManifestDifferences(const Manifest& expected, const Manifest& actual, const CompareOptions& options = {});

// Path bytes in manifest form: printable ASCII as it is, every other byte, '%' and space as %XX.
std::string EscapePath(const std::string& raw);
std::string UnescapePath(const std::string& escaped);

}  // namespace sorvane::hpfs_builder
