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
#include "tests/support/ea_data_sf.h"
#include "tests/support/fat_oracles.h"
#include "tests/support/verifier.h"

// Converts the first partition of the image through enConvert. The scripted user answers Cancel from the
// cancelAt-th progress call on (0: never). The engine's diagnostic lines go to *log when given.
int ConvertOnImage(const std::string& image, uint64_t cancelAt = 0, std::string* log = nullptr);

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
