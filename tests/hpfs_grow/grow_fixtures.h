// Builder volumes in images with room behind them to grow into, the grow run on them through the engine,
// and what a grown volume must show: its table entry, boot sector, super block and the engine's check, and
// every sector of its tree as it was.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/hpfs/hpfs_check_stats.h"
#include "tests/hpfs/hpfs_fixtures.h"

// A builder volume whose image has room for a partition of up to roomSects sectors.
HpfsDisk BuildGrowDisk(const TempDir& dir, const std::string& name, const sorvane::hpfs_builder::VolumeDesign& design,
                       uint32_t roomSects, uint8_t type = 0x07);

// Runs the HPFS resize of the engine on the disk's partition; absolute sectors of badSectors fail to read
// while it runs. Answers its code.
int GrowOnDisk(const HpfsDisk& disk, uint32_t requestedSize, const std::vector<uint32_t>& badSectors = {});

// A digest of every sector the volume's tree holds (fnodes, directory blocks, data, attribute runs and
// allocation sectors) at the places the builder put them: a grow changes none of them.
std::string TreeDigest(const HpfsDisk& disk);

// A digest of the partition's sectors, from its start over roomSects.
std::string VolumeDigest(const HpfsDisk& disk, uint32_t roomSects);

struct MbrSlot {
  uint8_t type;
  uint32_t start, sects;
};
MbrSlot ReadMbrSlot(const std::string& image, int slot = 0);
uint32_t ReadLe32(const std::string& image, uint64_t sector, uint32_t offset);

// Copies image to copy and lets the engine finish the change cut off on the copy's partition of the
// in-progress type 0x3C, as kvsorvt's offer at start does with a Yes. Answers its code, -1 without such a
// partition.
int FinishOnCopy(const std::string& image, const std::string& copy);

// The engine's check of the disk's partition as the table has it now, the scripted user reset first (its
// progress calls are the check's). Answers its code.
int CheckGrown(const HpfsDisk& disk, HpfsCheckStats* stats);
