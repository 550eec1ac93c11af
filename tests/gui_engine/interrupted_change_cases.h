// What the graphical programs do at start on a disk whose move a crash cut off, run for kvsorv and for
// usorvd in their own test executables (each links its own platform layer): each case starts the program
// on the headless display over a copy of the cut disk, answers its windows, and judges the windows it
// showed, the list its main window shows, and the disk with fsck.fat, mtools and sfdisk.
#pragma once

#include "gui/program.h"

namespace sorvane::gui::testing {

// Yes finishes the move: the volume with every file at its new place, listed there unmarked.
void ExpectYesFinishesTheMove(const ProgramSetup& program);
// No leaves the disk as it was, says that finishing is offered again, and lists the partition marked.
void ExpectNoLeavesTheMoveForTheNextStart(const ProgramSetup& program);
// Two disks, each with a move of its partition at sector 63 cut off: each question, and the outcome after
// it, names its own disk.
void ExpectEachQuestionNamesItsDisk(const ProgramSetup& program);
// The disk takes no write once the question is shown: after the Yes nothing is written, and the engine's
// words on why come before the code's message.
void ExpectAFinishThatFailsSaysWhyBeforeTheError(const ProgramSetup& program);
// A record that is damaged: no question, and the notice of the change that cannot be finished in a window
// that holds its whole text and its button on screens of 800 x 600 and 1024 x 768.
void ExpectARefusedMoveIsNamedInAWrappedNotice(const ProgramSetup& program);

}  // namespace sorvane::gui::testing
