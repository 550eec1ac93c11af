// The dialogues behind the menu letters that change a partition. Each works on the partition named by
// CurrentDisk and CurrentPartition, reads the user's value, asks for confirmation, makes sure nothing
// else holds the volume, runs the engine operation and keeps the changed partition selected.
// Each answers its last code: 7 when the user cancelled, 952 or 953 when the value changed nothing,
// the code of a failed limit or lock query, or the operation's result.
#pragma once

#include "engine/api/records.h"

// R: a new size; the partition's end moves.
[[nodiscard]] int RunResize();
// S (extended partition): a new size; its start moves, its end stays.
[[nodiscard]] int RunResizeLeft();
// M: a new place, towards the start or the end of the disk.
[[nodiscard]] int RunMove();
// V: FAT to HPFS.
[[nodiscard]] int RunConvert();

// Asks the user to close what keeps the volume in use until it is free or the user cancels. True to go
// on; false after a cancel or a lock failure (whose code is shown).
bool PreOperationCheck(pi* p);
