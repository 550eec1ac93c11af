// FAT volumes to convert, made by mkfs.fat and filled by mtools; the conversion run through a fresh engine
// with a scripted user; and what independent readers say afterwards: the partition table, the engine's
// own HPFS check, and the expected listing the Linux kernel must give of the converted volume.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/hpfs/hpfs_check_stats.h"
#include "tests/hpfs_builder/manifest.h"
#include "tests/support/disk_image.h"
#include "tests/support/ea_data_sf.h"
#include "tests/support/fat_fixtures.h"
#include "tests/support/fat_oracles.h"
#include "tests/support/recording_disk.h"
#include "tests/support/verifier.h"

// Converts the first partition of the image through enConvert. The scripted user answers Cancel from the
// cancelAt-th progress call on (0: never). The engine's diagnostic lines go to *log when given.
int ConvertOnImage(const std::string& image, uint64_t cancelAt = 0, std::string* log = nullptr);

// The conversion of the image's first partition through a fresh engine: the writes that reached the disk.
// A conversion that does not answer 0 is a test failure.
std::vector<RecordedWrite> RecordedConversion(const std::string& image);

// The signature a KV sector begins with.
constexpr uint32_t kKvSignature = 0x2A201A4C;
// Of a conversion's writes, the first write of its own KV sector (kind 1) at kvSect, which opens its marked
// window. (A finish record before it, of kind 5, belongs to the vacating's window.)
size_t FirstKvSectorWrite(const std::vector<RecordedWrite>& writes, uint64_t kvSect);

// The volumes the crash replays convert. Small ones: one whose data starts below sector 20, and a hidden
// FAT16 one that must come out with the hidden HPFS type.
struct ConversionShape {
  const char* name;
  uint32_t cylinders;
  int fatBits;
  uint8_t type;
  const char* mkfs;
  uint8_t convertedType;
};
constexpr ConversionShape kSmallFat12{"FAT12, data below sector 20", 6, 12, 0x01, "-s 2 -f 1 -r 32", 0x07};
constexpr ConversionShape kHiddenFat16{"hidden FAT16", 12, 16, 0x16, "-s 1 -f 2", 0x17};
// A small volume of that shape, with files in the root and in a directory, in dir/name.
BuiltVolume SmallConversionVolume(const TempDir& dir, const std::string& name, const ConversionShape& shape = kSmallFat12);
// A FAT16 volume of 512-byte clusters whose free space lies only in runs of 150 sectors between files,
// shorter than the new structures need, and whose top clusters hold data up to one cluster short of the
// end: the conversion moves clusters off the top to make room.
BuiltVolume FragmentedVolume(const TempDir& dir, const std::string& name);
// A FAT16 volume of 512-byte clusters whose data area ends at the partition's last sector, with a file in
// its last cluster in a directory, and free space below: the partition's last sector cannot take the
// vacating's record, so its window marks the entry at the cylinder end below.
BuiltVolume TopFullVolume(const TempDir& dir, const std::string& name);

// The engine opened afresh on the image: the HPFS check of its first partition.
int CheckConvertedVolume(const std::string& image, HpfsCheckStats* stats = nullptr);

// One attribute of a set, and a whole set as "EA DATA. SF" stores its list.
struct EaSpec {
  std::string name;
  std::vector<uint8_t> value;
  uint8_t flags = 0;
};
std::vector<uint8_t> EaList(const std::vector<EaSpec>& attributes);
// A 16-bit value as Linux reads UID, GID and MODE.
std::vector<uint8_t> Le16Value(uint16_t v);

// Gives the entry named name11 (blank-padded, in any directory) the attribute handle, and installs the
// sets as "EA DATA. SF" with read-only, hidden and system set.
void AttachEas(const FatDisk& disk, const std::map<std::string, uint16_t>& owners, const std::vector<EaRecordPlan>& sets);

// What the kernel must list for a converted FAT volume: every path of the FAT manifest (names as code page
// 850 bytes), its type, size and content hash. Owner, mode and link target only where overrides say.
struct KernelOverride {
  uint32_t uid = 0, gid = 0, mode = 0;  // mode 0: not compared
  char type = 0;                        // 0: as the FAT manifest says
  std::string target;
  std::string path;  // the path the kernel lists (code page 850 bytes), when the FAT listing cannot show it
};
// Differences between the FAT manifest taken before the conversion and the kernel's listing; empty when
// they agree.
std::string ConvertedDifferences(const Manifest& fat, const sorvane::hpfs_builder::Manifest& kernel,
                                 const std::map<std::string, KernelOverride>& overrides = {});

// UTF-8 text as code page 850 bytes.
std::string Cp850(const std::string& utf8);
