// A break signal (interrupt, termination, hang-up) in the graphical program. The platform layer sets the
// engine's break flag and wakes the program's wait for input, which calls OnBreakSignal:
// - with no operation running the program ends as Exit does (the engine is closed, its disks let go), from
//   whatever window is in front;
// - while an operation runs, the break is that operation's Cancel: its window takes it at the next report
//   (TakeBreak), as a press of its Cancel button; a break that asks the program to end (termination,
//   hang-up) then also ends the program once the operation has returned.
#pragma once

namespace sorvane::gui {

void OnBreakSignal();
// Whether a break came since the last look (the break is taken).
bool TakeBreak();
// At the end of an operation: a break it did not take was meant for it; it is dropped, so that it cannot
// cancel the next one.
void DropLateBreak();

}  // namespace sorvane::gui
