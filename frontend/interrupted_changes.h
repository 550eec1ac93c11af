// The offer, at start, to finish every change a crash cut off: both front ends walk the disks the same way
// and differ only in how they show what the engine says afterwards.
#pragma once

// Shows the engine's text on what became of an interrupted change (one or more lines, without a final line
// break), on a console or in a message window.
using OutcomeDisplay = void (*)(const char* outcome);

// Hands every partition that a cut-off change left with the in-progress type to the engine, which judges
// whether it can finish the change and asks the user first. After each: the engine's outcome (what was
// finished, that the change was left and is offered again, or why it was not finished) through show, then
// the message of any code other than success, No and "nothing to finish".
void OfferToFinishInterruptedChanges(OutcomeDisplay show);
