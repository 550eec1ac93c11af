// The moves of the move tests on the disks of move_disk.h, and the checks after a move: the table as
// sfdisk reads it, a fresh scan of the engine, and every partition's contents read back independently.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "engine/api/records.h"
#include "tests/move/move_disk.h"
#include "tests/support/disk_image.h"
#include "tests/support/engine_session.h"
#include "tests/support/recording_disk.h"

// One move of the table: which partition, which way, and whether the new place overlaps the old one (for
// the extended partition's start: one cylinder, or as far as the layout allows).
struct PlannedMove {
  Target target = Target::Primary;
  bool towardEnd = false;
  bool overlapping = true;
  std::string part;   // "P1", "L5" ... or "EXT"
  uint32_t from = 0;  // current start
  uint32_t to = 0;    // new start, on the grid
};
PlannedMove PlanMove(Target target, bool towardEnd, bool overlapping);
// The name of a test case for the move.
std::string MoveName(const PlannedMove& m, Content content);

// The number sfdisk gives a partition of the move disks ("P1" 1, "L5" 5 ...), and its entry in a dump.
int TableNumber(const std::string& part);
const DumpEntry* Numbered(const std::vector<DumpEntry>& dump, int number);

// The disk for a move: the moved partition holds the content (for a move of the extended partition's
// start, its logical partitions L6 and L7 do); every other partition holds stamped sectors.
BuiltDisk BuildDiskFor(const std::string& image, const PlannedMove& m, Content content);

// The engine's record of the partition (not an EPBR or a free area) that starts at start.
pi* RecordAt(const EngineSession& engine, uint32_t start, bool extended = false);
// The record a move is about.
pi* RecordOf(const EngineSession& engine, const PlannedMove& m);
// Makes the move on the image through a fresh engine, the FAT-aware copy in runs of runBytes (short runs:
// many writes, many crash points), and answers the writes that reached the disk. A move that does not
// answer 0 is a test failure.
std::vector<RecordedWrite> RecordedMove(const std::string& image, const PlannedMove& m, uint32_t runBytes);

// Every cut of a move's writes (replayed on original) that leaves a marked partition, finished by a fresh
// engine on the copy finished, the user answering Yes: a finish that does not answer 0 is a test failure, and
// check then reads the finished copy. Answers how many cuts were finished.
size_t FinishEveryMarkedCut(const std::string& original, const std::vector<RecordedWrite>& writes,
                            const std::string& finished, const std::function<void(const std::string& finished)>& check);
// A FAT16 move of the primary partition that meets bad sectors: the clusters that would land on them are
// emptied first, in a window of their own, and the moved FAT marks them bad.
struct BadSectorCase {
  const char* name;
  bool towardEnd, overlapping;
  // A file in the volume's last cluster, which lands on a bad sector: the source's last sector then
  // holds data while the emptying's window runs, and that window marks the entry at the cylinder end below.
  bool tailLandsOnBad;
};
inline void PrintTo(const BadSectorCase& c, std::ostream* os) { *os << c.name; }
struct BadSectorMove {
  PlannedMove m;
  BuiltDisk disk;
  std::map<uint32_t, int> bad;       // sectors that fail to read (for a FaultyDisk's plan)
  std::vector<uint32_t> landOnBad;   // clusters the moved FAT must mark bad
  uint32_t oldMark = 0;              // a cluster the source marks bad, whose mark stays with its sector
};
// Builds the disk of the case in dir (a fatal test failure when the volume is not as the case needs it).
void MakeBadSectorMove(const BadSectorCase& c, const TempDir& dir, BadSectorMove* out);

// The move m made through the engine of a session (as the flush-failure replay makes a change), the notices
// it sends the user kept in *told. Answers the move's code.
std::function<int(EngineSession& engine)> MoveTellingNotices(const PlannedMove& m, std::string* told);

// No write that reached the disk covers one of the sectors.
void ExpectNoWriteOn(const std::vector<RecordedWrite>& writes, const std::map<uint32_t, int>& sectors);

// What a disk holds before a move, to compare with afterwards.
struct VolumeRecord {
  Manifest manifest;                 // without the Dual Boot files
  std::vector<uint8_t> systemArea;   // hidden-sectors field cleared
  std::vector<uint8_t> bootSector;   // as it was, hidden-sectors field included
  std::vector<uint8_t> dualBootOs2, dualBootDos;
};
struct DiskRecord {
  std::vector<DumpEntry> table;
  std::map<std::string, std::string> digests;  // by partition name
  std::map<std::string, VolumeRecord> volumes;  // FAT partitions by name
};
DiskRecord RecordDisk(const BuiltDisk& disk);

// The table sfdisk should read after the move.
std::vector<DumpEntry> ExpectedTable(const std::vector<DumpEntry>& before, const PlannedMove& m, uint32_t size);

// Every check after a successful move: the table, the moved partition's contents at its new place
// (stamps, or fsck.fat, the manifest, the system area, the hidden-sectors field and the Dual Boot
// files), and every other partition unchanged. systemAreaKept false: the move emptied clusters of the
// volume, so its FATs and directories may differ.
void ExpectMoveDone(const BuiltDisk& disk, const DiskRecord& before, const PlannedMove& m, bool systemAreaKept = true);

// The new place of a partition after a move, given where it was.
uint32_t NewStartOf(const PlacedPartition& p, const PlannedMove& m);

// The value of the hidden-sectors field of the boot sector at start.
uint32_t HiddenSectors(const std::string& image, uint32_t start);
