// Whether a finish may leave the disk as its plan (finish_plan.h) would leave it. The plan is laid over the
// disk in memory and that disk is read by the code that lists disks and reads volumes, not by a model of
// what the finisher writes. A finish is refused when the disk it would leave
// - breaks a table rule that the disk as it stands keeps (a chain that loops, leads nowhere or outside the
//   extended partition, a record inside a volume, an entry off the cylinder grid, an overlap), judged by the
//   listing's strict rules whether or not /IPE was given. Faults are compared by the rule they break and the
//   record they are about (its kind and first sector; where the rule is about the sector's place alone, not
//   its kind), never by their words: the marked partition's own records (its entry, a logical partition's
//   extended boot record) are its own wherever they go, and for a marked extended partition the records of
//   its chain are held to the chain as it was before the move began, worked out by running its finisher
//   back;
// - lists any partition but the marked one otherwise (start, size, type), or loses or gains one; the marked
//   one must be listed exactly once, at its old or its new place, with its final size and type;
// - holds, in the marked partition, a FAT or HPFS volume that the check of its kind refuses (its boot area
//   not fitting the entry among it), or, for a journaled change, a journal block that lands on a sector of
//   a kind its window never writes (journal_target_check.h);
// - or when the plan writes anywhere but the marked partition's old and new places, the MBR and the
//   extended boot records of the chain before or after the finish.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/api/records.h"
#include "engine/base/write_plan.h"
#include "engine/ops/finish_validate.h"

// A partition as a list shows it.
struct Listed {
  uint64_t Start, Sects;
  uint8_t Type;
  bool Logical;
  bool operator==(const Listed&) const = default;
};
Listed ListedOf(const pi& p);

// Where the finish of marked partition p's change may leave it: its old or its new place, with its final size
// and type (a move of the extended partition's start: its entry from either start to its end).
std::vector<Listed> FinalPlaces(const pi* p, const MarkedChange& change);

// 0 when the finish of marked partition p's change may leave what plan writes; otherwise the code of the
// refusal with *reason saying it for the user, or an I/O code. journal: a journaled change's journal as
// CheckMarkedChange read it.
[[nodiscard]] int JudgeFinishPlan(const pi* p, const MarkedChange& change, const uint8_t* journal,
                                  const WritePlan& plan, std::string* reason);
