/*
 * Builds a disk image around one built volume: a sparse file with room for the sectors before the
 * volume and 64 after it, an optional DOS partition table written by piping a script to sfdisk,
 * then the volume laid out from the start sector.
 */
#include "tests/hpfs_builder/disk.h"

#include <stdexcept>

#include "tests/support/disk_image.h"

namespace sorvane::hpfs_builder {

void MakeImage(const std::string& path, uint64_t sectors) { MakeSparseImage(path, sectors * 512); }

void WriteMbr(const std::string& image, uint32_t start, uint32_t count, uint8_t type) {
  char line[96];
  // The type is printed as bare hex, so the default 0x07 reaches sfdisk as type=7.
  std::snprintf(line, sizeof line, "start=%u, size=%u, type=%x", start, count, type);
  int status = 0;
  std::string out = RunShell("printf 'label: dos\\nunit: sectors\\n%s\\n' " + Quote(line) +
                                 " | sfdisk --no-reread --no-tell-kernel -q " + Quote(image),
                             &status);
  if (status != 0) throw std::runtime_error("sfdisk failed: " + out);
}

BuiltVolume BuildDisk(const VolumeDesign& design, const std::string& image, uint32_t start, bool mbr) {
  // With the default start of 63 and 16,384 sectors, the image is 63 + 16,384 + 64 = 16,511
  // sectors; the 64-bit sum cannot wrap.
  MakeImage(image, uint64_t{start} + design.sectors + 64);
  if (mbr) WriteMbr(image, start, design.sectors);
  Placement placement;
  placement.image = image;
  placement.start = start;
  return BuildVolume(design, placement);
}

}  // namespace sorvane::hpfs_builder
