// Opening and closing the engine library, the break flag, volume locks and the restart.
#pragma once

#include <cstdint>

#include "engine/records.h"

int kvLibOpen();
int kvLibClose();
int kvGetDiskList(DiskInfo** first);
void BreakSignalHandler(int signal);
int kvTestBreak();
int kvLogLock(int handle);
// mode bit 0: the volume changed in a way the running system must be told about.
int kvLogUnlock(int handle, int mode);
int RedetermineMedia(int volumeHandle, const char* fsName);
[[noreturn]] void kvReboot();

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
