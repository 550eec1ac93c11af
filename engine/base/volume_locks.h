// Locking the volume of an open partition handle for the length of a change, and letting the running
// system know about the change when the lock is given back.
#pragma once

#include <cstdint>

#include "engine/api/records.h"

[[nodiscard]] int kvLogLock(int handle);
// mode bit 0: the volume changed in a way the running system must be told about.
[[nodiscard]] int kvLogUnlock(int handle, int mode);
[[nodiscard]] int RedetermineMedia(int volumeHandle, const char* fsName);
// A change made without the volume's lock (the finish of an interrupted change, whose partition takes its
// drive letter only once the list is read again): the running system learns of it as at the end of an
// operation, and where it cannot take it a restart is noted for the disk. letter: the changed volume's drive
// letter in the table as it is now ('#': none).
void TellSystemOfChange(const DiskInfo* disk, uint32_t start, uint32_t sects, uint8_t letter);
