// Finishing a change that was cut off while its partition carried the in-progress type 0x3C
// (enFinishInterrupted in engine/api/engine.h).
#pragma once

// Asked for by the entry points that read the disk list (the open, and the operations that read the list
// again): every partition that a cut-off change left marked and whose change cannot be finished is named to
// the user (a DiskProblem notice), with why, and left as it is. A marked state is named once while the
// engine is open, however often the list is read again; afresh forgets what was said (the engine was just
// opened).
void ReportUnfinishableChanges(bool afresh);
// At close: the verdicts kept for the question (they hold blocks of the engine's heap) are given back.
void ForgetFinishVerdicts();
