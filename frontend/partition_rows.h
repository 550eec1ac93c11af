// The disks and partitions as both the prompts and the screens number and show them: disks from 1 in
// the order of the engine's chain, partitions of a disk from 1 in list order, skipping the records of
// extended boot records. Every call walks the chain afresh.
#pragma once

#include <cstdint>
#include <string>

#include "engine/api/records.h"

struct RowInfo {
  uint8_t Logical;    // 1 when the entry lies inside the extended partition
  char DriveLetter;   // '#' = none
  char Label[16];     // at most 11 characters
  char KindName[16];
  char Status[18];
  char SizeMb[16];
  char UsedMb[16];
  char FreeMb[16];
  uint32_t SpaceBefore;  // size of the free area right before the entry, else 0
  uint32_t PiFlags;      // Flags, Flags2, spare byte and OpsAllowed as one word
};

// The number of disks; 0 (with its message shown) when there is none or the list cannot be had.
uint16_t CountDisks();
// The number of listed entries of a disk; 0 when the disk does not exist or has none.
uint16_t CountPartitions(uint16_t disk);
// Finds entry index of disk and fills what is asked (either pointer may be null). Answers 0; the code
// that kept the disk list from being read (its message shown); or 101 without a message when there is
// no such disk or entry, and then nothing is filled.
[[nodiscard]] int GetPartitionRow(uint16_t disk, uint16_t index, pi** piOut, RowInfo* row);
// Points CurrentPartition at p on CurrentDisk; keeps it when p is no longer listed.
void FindPartitionIndex(const pi* p);
// The disk's size in megabytes as the drive list shows it.
uint32_t DiskSizeMb(uint16_t disk);

// "1234567.8" -> "1,234,567.8".
std::string GroupThousands(const std::string& number);
// A sector count in megabytes, rounded up to the next tenth and grouped: 2049 -> "1.1".
std::string MegabyteText(uint64_t sectors);
// The megabyte value shown for a sector count (before formatting with one decimal).
double SectorsToMegabytes(uint64_t sectors);
// A number grouped by thousands.
std::string Grouped(uint64_t value);
// A volume label as the screens show it: at most 11 characters, control characters as '?'.
std::string LabelText(const char* label);

// The drive letters of a disk's partitions as the drive list shows them: "  C:, D:".
std::string DiskLetters(uint16_t disk);
