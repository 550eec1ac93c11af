// HPFS volumes for the engine's tests: made by the test-only builder inside a disk image with a partition
// table, opened by the engine, and the builder's own figures to hold its results against.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/api/records.h"
#include "engine/hpfs/hpfs_check.h"
#include "tests/hpfs_builder/builder.h"
#include "tests/hpfs_builder/shapes.h"
#include "tests/support/disk_image.h"
#include "tests/support/engine_session.h"

// A built volume in its own image: the image, where the volume starts and what the builder says it wrote.
struct HpfsDisk {
  std::string image;
  uint32_t start = 0;
  uint32_t sectors = 0;
  sorvane::hpfs_builder::BuiltVolume built;
  std::vector<uint32_t> badSectors;
};

// Builds design in a new image at dir/name.img, always behind a partition table (a shape meant to start
// at sector 0 or without a table starts at sector 63 with one).
HpfsDisk BuildHpfsDisk(const TempDir& dir, const std::string& name, const sorvane::hpfs_builder::VolumeDesign& design,
                       uint32_t start = 63);
HpfsDisk BuildHpfsShape(const TempDir& dir, const std::string& shapeName);
// A disk for a volume of an image already made (an aged volume): a partition table is written in front.
HpfsDisk AdoptHpfsImage(const std::string& image, uint32_t start, uint32_t sectors);

// The engine opened on one HPFS disk, and its HPFS partition.
class HpfsSession {
 public:
  explicit HpfsSession(const HpfsDisk& disk);
  int openCode() const { return engine_.openCode(); }
  pi* partition() const { return partition_; }

 private:
  EngineSession engine_;
  pi* partition_ = nullptr;
};

// Runs the check on the session's partition; the statistics come back in *stats.
int CheckHpfs(pi* p, HpfsCheckStats* stats);

// The differences between the check's statistics and the builder's counts, one line each; empty when
// they agree.
std::string StatsDifferences(const HpfsCheckStats& stats, const sorvane::hpfs_builder::Counts& counts);

struct SectorRange {
  uint32_t first;
  uint32_t count;
};

// Runs the walk in relocate mode over the disk's volume, with ranges forbidden. With fragmented, the free
// space outside them is taken in every other block of 8 sectors while the walk runs (and given back
// after), so that runs cannot move whole. Answers the walk's code.
int RelocateOutOf(const HpfsDisk& disk, const std::vector<SectorRange>& forbidden, bool fragmented);

// Every sector of the layout's system structures (boot area, bitmaps and their list, directory band and its
// bitmap, user-ID table, hot fixes, spare dirblks, bad-block list and bad sectors, code pages).
std::vector<bool> SystemSectors(const HpfsDisk& disk);
