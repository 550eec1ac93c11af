// What finishing an interrupted change would write, worked out before anything is written: the finisher of
// the change runs against a shadow of the disk (engine/base/planned_disk.h) listed as the disk is, so that
// every table sector, boot-area sector, journal block and copy it would write becomes one step of a plan
// instead of a write. The plan is judged (finish_judge.h) and, once the user said Yes and the disk is
// held, worked out again, compared and carried out step for step (CarryOutPlan): what is written is
// exactly what was judged.
#pragma once

#include <string>

#include "engine/api/records.h"
#include "engine/base/write_plan.h"
#include "engine/ops/finish_validate.h"

// The plan of finishing the change of marked partition p. journal: the journal a journaled change replays,
// as CheckMarkedChange read it. 0 with *plan; or the code that stopped the finisher, with *reason saying
// it for the user.
[[nodiscard]] int PlanFinish(const pi* p, const MarkedChange& change, const uint8_t* journal, WritePlan* plan,
                             std::string* reason);
