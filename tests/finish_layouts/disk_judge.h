// Whether a disk image is the disk a change began on or the one it ended with, sound as readers outside
// the engine see it: its table the one before or the one after the change (or between them, below), sfdisk
// -V finding nothing, every FAT volume clean by fsck.fat -n with every file as mtools read it back when the
// disk was made, and every HPFS volume passing the engine's own check with every file of the FAT volume it
// was converted from, read back by a reader of its own (tests/support/hpfs_files.h).
//
// The outside readers run once for each distinct table and for each distinct FAT volume: a volume is known
// by its entry's size, the in-process reading of its boot sector, FAT and directories (and whether its FAT
// copies agree) and the content of each of its files (fat_file_map.h); a crash point whose volume reads the
// same as one judged gets its verdict. HPFS volumes are judged at every call. A volume at its place on the
// disk before the change, none of whose sectors were written since, is that disk's volume and gets its
// verdict without being read. Test-only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/finish_layouts/layout_disks.h"
#include "tests/support/disk_image.h"

// Old: the table before the change; New: the one after it; Between: the one before, its extended partition's
// start moved as the one after has it (a logical partition's move toward the start moves the extended
// partition's start first, as a change of its own).
enum class TableIs { Old, New, Between, Other };

// The sectors written on top of the disk before the change.
class WrittenSectors {
 public:
  void Add(uint64_t first, uint64_t count);
  bool Touch(uint64_t first, uint64_t end) const;

 private:
  std::map<uint64_t, uint64_t> ranges_;  // first -> end, apart from each other
};

struct DiskVerdict {
  TableIs table = TableIs::Other;
  std::string faults;  // what is wrong, a line or more each; empty when sound
};

class DiskJudge {
 public:
  // before: the disk the change began on, which is judged first; after: the image the uninterrupted change
  // left; engineArgs: the switches the engine is opened with for its check of an HPFS volume.
  DiskJudge(const LayoutDisk& before, const std::string& after, std::vector<std::string> engineArgs);
  // image: the disk before the change with written on it (all of it may have been, when not given).
  DiskVerdict Judge(const std::string& image, const WrittenSectors* written = nullptr);
  const DiskVerdict& before() const { return beforeVerdict_; }
  // The outside readers' runs so far: tables, and FAT volumes.
  size_t tableRuns() const { return tables_.size(); }
  size_t volumeRuns() const { return volumes_.size(); }

 private:
  struct Table {
    TableIs is = TableIs::Other;
    std::vector<DumpEntry> volumes;  // every entry but the extended partition's, by first sector
    std::string faults;
  };
  const Table& TableOf(const std::string& image);
  std::string FatFaults(const std::string& image, const DumpEntry& entry, const LayoutVolume& expected);
  std::string HpfsFaults(const std::string& image, const DumpEntry& entry, const LayoutVolume& expected);
  std::string VolumeFaults(const std::string& image, const DumpEntry& entry, const LayoutVolume& expected);

  const LayoutDisk& before_;
  std::vector<std::string> engineArgs_;
  std::vector<DumpEntry> oldTable_, newTable_;
  std::map<std::string, Table> tables_;         // by TableChainDigest
  std::map<std::string, std::string> volumes_;  // faults of a FAT volume, by what the in-process reader found
  std::vector<std::string> beforeVolumes_;      // the faults of each volume of the disk before the change
  DiskVerdict beforeVerdict_;
};
