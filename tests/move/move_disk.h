// Disks for the move tests. A classic table (16 heads, 63 sectors per track, 200 cylinders) written entry by
// entry, with free space on both sides of every partition:
//   P1 primary         cylinders  20- 31      free before it from sector 63, free 32-59 after it
//   extended           cylinders  60-169      free 170-199 after it
//     L5 first logical cylinders  60- 71      (EPBR at cylinder 60, the partition one track later)
//     L6 middle        cylinders 100-111      free 72-99 and 112-139 around it
//     L7 last          cylinders 140-151      free 152-169 inside the extended partition
// For moves of the extended partition's start the first EPBR holds no partition (L5 is left out) and
// links straight to L6's.
//
// Contents: stamped raw sectors in a partition of type 0x07 (moved sector for sector) among which lie the
// HPFS structures the partition list loads (so that the partition lists as an HPFS volume), or a FAT12 or
// FAT16 volume made by mkfs.fat with files put there by mtools, fragmented ones and a directory among
// them, and the Dual Boot files \OS2\SYSTEM\BOOT.OS2 and BOOT.DOS, each a copy of the volume's boot
// sector followed by more bytes. Partitions that do not move carry stamped sectors. Test-only code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/api/records.h"
#include "tests/support/verifier.h"

struct MoveDisk {
  static constexpr int kHeads = 16;
  static constexpr int kSectors = 63;
  static constexpr uint32_t kTrack = 63;
  static constexpr uint32_t kCyl = kHeads * kSectors;
  static constexpr uint32_t kCylinders = 200;

  static constexpr uint32_t kP1 = 20 * kCyl;
  static constexpr uint32_t kExt = 60 * kCyl, kExtEnd = 170 * kCyl;
  static constexpr uint32_t kL5 = 60 * kCyl + kTrack;
  static constexpr uint32_t kL6 = 100 * kCyl + kTrack;
  static constexpr uint32_t kL7 = 140 * kCyl + kTrack;
  static constexpr uint32_t kPrimarySize = 12 * kCyl;
  static constexpr uint32_t kLogicalSize = 12 * kCyl - kTrack;
};

enum class Content { Raw, Fat12, Fat16 };
const char* ContentName(Content c);

enum class Target { Primary, FirstLogical, MiddleLogical, LastLogical, ExtendedEdge };
const char* TargetName(Target t);

// One partition of a built disk and what it holds.
struct PlacedPartition {
  std::string name;  // "P1", "L5" ...
  uint32_t start = 0;
  uint32_t size = 0;
  bool logical = false;
  Content content = Content::Raw;
  uint32_t seed = 0;  // stamps of a raw partition
};

struct BuiltDisk {
  std::string image;
  std::vector<PlacedPartition> parts;
  const PlacedPartition* Find(const std::string& name) const;
};

// Builds the disk; the partitions named in withContent get content, every other one stamped sectors.
// edgeLayout: the layout for moves of the extended partition's start.
BuiltDisk BuildMoveDisk(const std::string& image, Content content, const std::vector<std::string>& withContent,
                        bool edgeLayout);
// The same layout with one partition given type and first sector by the caller (stamped, unformatted ...).
void WriteMoveTable(const std::string& image, bool edgeLayout, uint8_t primaryType, uint8_t logicalType);

// Fills sectors [start, start + count) of the image with a pattern of seed and the sector's index in the
// range; index 0 also gets the boot signature.
void StampSectors(const std::string& image, uint32_t start, uint32_t count, uint32_t seed);
// The stamped bytes of one sector.
std::vector<uint8_t> StampOf(uint32_t seed, uint32_t index);
// Indexes of the sectors at [start, start + count) that differ from the stamps; the hidden-sectors field
// of sector 0 must hold hidden when given and is not compared otherwise.
std::vector<uint32_t> StampDifferences(const std::string& image, uint32_t start, uint32_t count, uint32_t seed,
                                       std::optional<uint32_t> hidden);

// SHA-256 of the sectors [start, start + count).
std::string RangeDigest(const std::string& image, uint32_t start, uint32_t count);

// The FAT volume at start: mkfs.fat, files, a fragmented file, a directory and the Dual Boot files. FAT16
// volumes get four reserved sectors, each beyond the first stamped, so that a move must carry them all.
void MakeMoveVolume(const std::string& image, uint32_t start, uint32_t size, Content content, bool logical,
                    const std::string& label);

// Adds a file of bytes bytes to the root of the FAT volume at start, so that its data reach further.
void AddFillerFile(const std::string& image, uint32_t start, uint32_t bytes);
// Adds a file that takes every free cluster of the FAT volume at start, its last ones included.
void FillVolume(const std::string& image, uint32_t start);

constexpr const char* kDualBootOs2 = "/OS2/SYSTEM/BOOT.OS2";
constexpr const char* kDualBootDos = "/OS2/SYSTEM/BOOT.DOS";
constexpr uint32_t kDualBootBytes = 1536;

// A file of the volume as mtools copies it out.
std::vector<uint8_t> ReadVolumeFile(const std::string& image, uint32_t start, const std::string& path);
// The manifest without the Dual Boot files (their first sector follows the volume's boot sector).
Manifest ManifestWithoutDualBoot(const std::string& image, uint32_t start);

// The reserved sectors, FATs and root directory of a FAT volume, as a byte string, with the hidden-sectors
// field of the boot sector cleared.
std::vector<uint8_t> SystemArea(const std::string& image, uint32_t start);
