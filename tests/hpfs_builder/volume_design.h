// The declared tree of an HPFS volume that the builder lays out: directories, files, links and their
// extended attributes, and the volume-wide choices (size, bad sectors, spare blocks, code pages).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/hpfs_builder/bytes.h"

namespace sorvane::hpfs_builder {

// 2001-02-03 04:05:06: after 2000, so that a two-digit year shows.
constexpr uint32_t kDefaultTime = 981173106;

// How a sector list is held: by the fnode (depth 1) or by levels of allocation sectors under it.
struct TreeShape {
  int depth = 0;      // 0: the least depth that holds the runs
  int leafFill = 40;  // runs per leaf allocation sector, 1 to 40
  int nodeFill = 60;  // entries per node allocation sector, 1 to 60
};

// Where an attribute's value lies: in the list itself, in a run of sectors of its own, or in runs
// described by an allocation tree.
enum class EaValueForm { Inline, Run, Tree };
// Where the attribute list lies: in the fnode, in one run of sectors, or in runs under an allocation
// sector. Auto: in the fnode when it fits (316 bytes), else in a run.
enum class EaListForm { Auto, Fnode, Run, Tree };

struct Ea {
  std::string name;
  Bytes value;
  bool needed = false;  // the "must be understood" flag
  EaValueForm form = EaValueForm::Inline;
  int runs = 1;  // Tree form: the value's sectors in this many runs
};

// The attributes Linux interprets: owner, group and mode (16-bit values) and a link's target.
Ea UidEa(uint16_t uid, EaValueForm form = EaValueForm::Inline);
Ea GidEa(uint16_t gid, EaValueForm form = EaValueForm::Inline);
Ea ModeEa(uint16_t mode, EaValueForm form = EaValueForm::Inline);
Ea SymlinkEa(const std::string& target, EaValueForm form = EaValueForm::Inline, int runs = 1);
// Any other attribute: `size` bytes of Pattern(seed) under `name`.
Ea PatternEa(const std::string& name, size_t size, uint32_t seed, EaValueForm form = EaValueForm::Inline,
             int runs = 1);

// DOS attributes of a directory entry.
constexpr uint8_t kReadOnly = 0x01, kHidden = 0x02, kSystem = 0x04, kArchive = 0x20;

struct Node {
  bool directory = false;
  std::string name;  // bytes in code page 850; at most 254, none of  " * / : < > ? \ |  nor a trailing dot or space

  // A file: `size` bytes of Pattern(seed) in `runs` runs of sectors (a free sector between two runs),
  // held by an allocation tree of `shape`; `placeAt`: the first sector to look for room from.
  uint64_t size = 0;
  uint32_t seed = 0;
  int runs = 1;
  TreeShape shape;
  std::optional<uint32_t> placeAt;

  std::vector<Ea> eas;  // in list order
  EaListForm eaList = EaListForm::Auto;
  int eaListRuns = 1;  // Tree form: the list's sectors in this many runs
  TreeShape eaListShape;

  uint8_t attributes = 0;
  uint32_t mtime = kDefaultTime;
  uint32_t atime = kDefaultTime;
  uint32_t ctime = kDefaultTime;

  // A directory: its entries, and how its directory blocks are made: at most `dirblkFill` entries
  // in each (0: as many as fit), and taken from outside the directory band when asked.
  std::vector<Node> children;
  int dirblkFill = 0;
  bool dirblksOutsideBand = false;
};

Node File(const std::string& name, uint64_t size, uint32_t seed, int runs = 1);
Node Dir(const std::string& name, std::vector<Node> children = {});
// A file of no data whose SYMLINK attribute holds the target.
Node Symlink(const std::string& name, const std::string& target, EaValueForm form = EaValueForm::Inline);

struct VolumeDesign {
  uint32_t sectors = 16384;  // sectors in the volume; over 0x800000 gives functional version 3
  Node root = Dir("");
  std::string label = "SORVANE";
  uint32_t serial = 0x5A0E5A0E;

  bool badBlockList = true;  // false: super block +0x20 is 0
  std::vector<uint32_t> badSectors;
  uint32_t spareDirblks = 20;
  std::vector<uint16_t> codePages = {850, 437};  // the first one orders the names
  uint32_t dirBandSectors = 0;  // 0: the size a volume of this many sectors gets
  uint32_t dirBandStart = 0;    // 0: about the middle of the volume
  // Where the system structures otherwise laid out after the boot area are looked for instead (0: there),
  // for tests that want a structure at a chosen place.
  struct SystemPlaces {
    uint32_t bitmapList = 0, band0Bitmap = 0, uidTable = 0, hotfixMap = 0, hotfixSpares = 0, spareDirblks = 0;
    uint32_t badBlockList = 0, codePages = 0;
  } systemAt;
  uint32_t lastCheck = 0;       // super block times
  uint32_t lastOptimize = 0;
};

}  // namespace sorvane::hpfs_builder
