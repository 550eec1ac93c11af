// Locking the volume of an open partition handle for the length of a change, and letting the running
// system know about the change when the lock is given back.
#pragma once

[[nodiscard]] int kvLogLock(int handle);
// mode bit 0: the volume changed in a way the running system must be told about.
[[nodiscard]] int kvLogUnlock(int handle, int mode);
[[nodiscard]] int RedetermineMedia(int volumeHandle, const char* fsName);
