// The read-only check of a FAT12 or FAT16 volume: boot sector, agreement of the FAT copies, every FAT
// entry, the directory tree with every chain, file sizes, lost clusters, the extended-attribute file
// against the handles in directory entries, and long names. With an entry callback the same walk of the
// tree serves the operations that rewrite directory entries.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/api/records.h"
#include "engine/fat/fat_dir_entry.h"
#include "engine/fat/fat_params.h"

// The check's list of errors: at most 30 codes in the order found.
constexpr uint32_t kMaxCheckErrors = 30;
struct FatCheckErrors {
  uint32_t Count;
  int Codes[kMaxCheckErrors];
};

// What the check counted, and the errors it listed (emptied when a check starts). Byte and sector sums are
// 64-bit: on a 2 GB volume they pass 2^31, and the sizes of damaged entries can pass 2^32.
struct FatCheckStats {
  uint32_t DirSectors;    // directory sectors read, root included
  uint32_t DirClusters;   // clusters in the chains of subdirectories
  uint64_t FileBytes;     // sizes of the files, hidden ones included
  uint64_t FileSectors;   // per file, size / bytes per sector rounded up
  uint32_t FileClusters;  // clusters in the chains of files
  uint32_t TotalClusters;
  uint32_t BadClusters;
  uint32_t UsedClusters;  // non-zero entries other than bad
  uint32_t Dirs;
  uint32_t DirsWithEas;
  uint32_t Files;  // files without the hidden attribute
  uint32_t FilesWithEas;
  uint32_t FilesWithLongNames;  // short entries (files and directories) that complete a long name
  uint32_t LongNameEntries;
  uint32_t EaFileBytes;  // size of "EA DATA. SF"
  uint32_t HiddenFiles;
  uint32_t BytesPerSect;
  uint32_t BytesPerCluster;
  uint32_t SectsPerCluster;
  uint32_t DirsToReport;   // countdown to the next progress report
  uint32_t FilesToReport;  // countdown to the next report that shows changed counts
  FatCheckErrors Errors;
};

// CheckDisk flags.
enum : int {
  kCheckLogPaths = 0x00001,       // log every directory entered
  kCheckStopAtFirst = 0x00002,    // the first error ends the check
  kCheckLogEntries = 0x00004,     // log every file and directory entry
  kCheckKeepFat = 0x00100,        // on success leave Fat and SeenMap with the caller
  kCheckCallback = 0x00200,       // call the entry callback
  kCheckQuiet = 0x00400,          // structure walk only (with kCheckCallback)
  kCheckFatLoaded = 0x00800,      // the FatParms already holds the FAT; implies kCheckKeepFat
  kCheckCallbackLoaded = 0x10000,  // call back in the descending pass, after a directory is loaded
};
// The flags of the check command.
constexpr int kCheckCommandFlags = 0x12;

// Called for a directory entry with its path ("\DIR\NAME"); it may change the entry in place and then
// sets *changed non-zero, which has the directory written back. A non-zero answer ends the walk with it.
using FatEntryCallback =
    std::function<int(int handle, FatParms* parms, const char* path, DirEntry& entry, int* changed)>;

// Takes the directories a callback changed instead of the disk, one run of neighbouring sectors at a time
// (partition-relative, in the volume's sectors), so that an operation can lay its writes down elsewhere
// before it makes them. A non-zero answer ends the walk with it.
using FatDirectorySink = std::function<int(uint32_t firstSect, uint32_t count, const uint8_t* bytes)>;

// 0, 7 when cancelled through progress, the code of the first error the check found, or a device or
// memory code. *stats is the caller's, filled by the check. Nothing is written unless a callback changes an entry; with a sink, nothing at all.
[[nodiscard]] int CheckDisk(pi* p, FatParms* parms, FatCheckStats* stats, int flags,
                            const FatEntryCallback& callback = {},
              const FatDirectorySink& sink = {});

// The statistics as text for the conversion's report (code, or the first error the check listed, and the
// counts of the volume drive), handed to the front end's notice sink.
void CheckDiskSummary(int code, const FatCheckStats& stats, const char* drive);
