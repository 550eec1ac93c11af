// The engine's entry points for the front ends. Each answers a result code (0 = success) except the
// rounding and size queries, which answer sector counts.
#pragma once

#include <cstdint>

#include "records.h"

[[nodiscard]] int enOpen(int argMode, const char* programPath, int argc, char** argv, int* pendingOperation,
                         int unused);
[[nodiscard]] int enClose();
[[nodiscard]] int enGetDiskList(DiskInfo** first);
[[nodiscard]] int enCheck(pi* p);
[[nodiscard]] int enInfo(pi* p);
[[nodiscard]] int enMove(pi* p, uint32_t newStart);
[[nodiscard]] int enResize(pi* p, uint32_t newSize);
[[nodiscard]] int enConvert(pi* p, ConvertOptions* options);
[[nodiscard]] int enGetMoveLimits(pi* p, MoveLimits* limits);
[[nodiscard]] int enGetResizeLimits(pi* p, ResizeLimits* limits);
uint32_t enRoundSize(pi* p, uint32_t size, int mode);
uint32_t enRoundStart(pi* p, uint32_t start, int mode);
uint32_t enCylinderSize(pi* p);
[[nodiscard]] int enTestLock(pi* p);
// A partition left with the in-progress type 0x3C by a change that was cut off: when its record says how
// to finish the change and the disk the finish would leave bears it out, asks the user (uiAskYesNo) and on
// Yes finishes it. kNotSupported when there is nothing this engine can finish, 7 for No. A change that
// cannot be finished is named to the user (a DiskProblem notice) once, when the disk is read. A finish that
// wrote anything (and one that found the table changed) reads the disk list again: p is gone then, and
// callers look partitions up afresh.
[[nodiscard]] int enFinishInterrupted(pi* p);
// After enFinishInterrupted answered 0: what the finish did, in a sentence for the user (a shrink cut off
// while it moved structures below its new end is undone: the volume keeps its old size). After it answered
// 7 for No: that the change was left as it is and is offered again at the next start. After a Yes that did
// not finish the change: why, and whether anything was written. Otherwise empty.
const char* enFinishedChangeOutcome();
[[nodiscard]] int enTestCancel();
// True once a break signal asked the program to end (termination, hang-up): the running operation is
// cancelled at its next point that allows it, and the front end ends at its next prompt.
bool enEndRequested();
// After enClose answered 33: the notice naming the disks that need a restart reaches the front end's
// notice sink, and without the switch NRB the platform layer restarts the machine where its rules do so.
// Answers 0; the front end then ends the program.
[[nodiscard]] int enReboot();
[[nodiscard]] int enIdleHook();

// Argument modes of enOpen.
enum : int { kArgProgramPath = 0x01, kArgVector = 0x02 };
// Rounding modes of enRoundSize and enRoundStart.
enum : int { kRoundUp = 0, kRoundDown = 1, kRoundNearest = 2 };
