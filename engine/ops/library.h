// Opening and closing the engine library: the disk list built at the open and read again on request, the
// restart handed to the platform at the end.
#pragma once

#include "engine/api/records.h"

[[nodiscard]] int kvLibOpen();
[[nodiscard]] int kvLibClose();
[[nodiscard]] int kvGetDiskList(DiskInfo** first);
// Hands the restart to the platform layer: the notice naming the disks goes to the front end, and with
// restartMachine the layer restarts the machine where its rules do so. Returns.
void kvReboot(bool restartMachine);
// Reads every disk's list again, as at the start; the records of the old list are gone. With no
// operation running: no handle or lock may be open. When the scan fails, the list is left empty.
[[nodiscard]] int RebuildDiskList();
