// What the engine library keeps while it is open: whether it is open, the switches it was opened with,
// the four disk records and the chain through them, the shared table buffer, the break flag and the disks
// a restart must name. Opening and closing the library (library.h) sit above the layers that read this.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/api/records.h"

bool LibraryIsOpen();
// The switch IPE: partition-table errors are logged but not answered.
bool IgnoreTableErrors();
bool RestartNeeded();
// The one 512-byte buffer for every read and write of a partition table or boot sector.
uint8_t* TableBuffer();
// The four disk records; the chain starts at the first one once the scan linked it.
DiskInfo* DiskArray();
DiskInfo* FirstDisk();
void SetFirstDisk(DiskInfo* disk);
// How often the disk list was read since the program started: what was kept of one list's records names
// records that are gone once the count moved on.
uint64_t ListReadings();
void NoteListRead();

// Set by the library's open and close.
void SetLibraryOpen(bool open);
void SetIgnoreTableErrors(bool ignore);
// While alive, the table checks answer as ignore says (a list read only to be judged goes on past every
// fault and notes them all); then as before.
class TableErrorsIgnored {
 public:
  explicit TableErrorsIgnored(bool ignore) : before_(IgnoreTableErrors()) { SetIgnoreTableErrors(ignore); }
  ~TableErrorsIgnored() { SetIgnoreTableErrors(before_); }
  TableErrorsIgnored(const TableErrorsIgnored&) = delete;
  TableErrorsIgnored& operator=(const TableErrorsIgnored&) = delete;

 private:
  bool before_;
};
// A change the running system could not take: the disk is named by the restart at the end.
void NoteRestartNeeded(const std::string& disk);
const std::vector<std::string>& DisksNeedingRestart();
// At close: every flag but the pending restart is dropped.
void KeepOnlyRestartFlag();

// kind: a sorvane::BreakKind. Every break sets the break flag; kBreakEnd also asks the program to end.
void BreakSignalHandler(int kind);
[[nodiscard]] int kvTestBreak();
// True once a break asked the program to end; stays true for the run (until the library opens again).
bool EndRequested();
void ClearEndRequest();
