// The two table writes of a change's marked window (finish_record.h) as the running change makes them, on a
// disk where a write that answered an error may still have landed (its flush failed).
//
// The mark comes once the journal and the record are on the disk. When its write fails the entry is written
// back to its own type and size, and only once that write answers does the record go; when the undo fails
// too, both stay (the partition's record says so: kPi2InProgressType), and the next start offers to finish
// the change. The window ends once the journal is replayed: the write that gives the entry its own type is
// tried again once when it fails, since only a write that answers tells where the entry stands; a failure
// of the record's clearing after it changes nothing of the change and is noted for the user
// (late_write_failure.h).
#pragma once

#include <cstdint>

#include "engine/api/records.h"
#include "engine/recovery/finish_record.h"

// Marks p (its entry of its own size, the record in its last sector) with the in-progress type, at
// markedSects when that is another size. 0 or the mark's code.
[[nodiscard]] int MarkFinishWindow(pi* p, uint32_t markedSects);
// CloseFinishWindow, as above. 0, or the code of the type's write.
[[nodiscard]] int EndFinishWindow(pi* p, int handle, const FinishRecord& record);
