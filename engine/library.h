// Opening and closing the engine library, the break flag, volume locks and the restart.
#pragma once

#include <cstdint>

#include "engine/records.h"

int kvLibOpen();
int kvLibClose();
int kvGetDiskList(DiskInfo** first);
// kind: a sorvane::BreakKind. Every break sets the break flag; kBreakEnd also asks the program to end.
void BreakSignalHandler(int kind);
int kvTestBreak();
// True once a break asked the program to end; stays true for the run.
bool EndRequested();
int kvLogLock(int handle);
// mode bit 0: the volume changed in a way the running system must be told about.
int kvLogUnlock(int handle, int mode);
int RedetermineMedia(int volumeHandle, const char* fsName);
// Hands the restart to the platform layer: the notice naming the disks goes to the front end, and with
// restartMachine the layer restarts the machine where its rules do so. Returns.
void kvReboot(bool restartMachine);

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
// Reads every disk's list again, as at the start; the records of the old list are gone. With no
// operation running: no handle or lock may be open. When the scan fails, the list is left empty.
int RebuildDiskList();
