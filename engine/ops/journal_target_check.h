// Where a finish journal's blocks land. A journal whose checksums hold may still name any sector of the
// volume; before it is replayed, every sector it writes is told apart in the volume the finish leaves
// (fat_sector_kinds.h, hpfs_sector_kinds.h), read through the finish's plan (finish_judge.h), and must be of
// a kind its change's window writes (journal_targets.h), and a FAT directory sector it writes must keep that
// directory's entries. Telling an HPFS volume's sectors apart is its check: a volume that fails it is
// refused here.
#pragma once

#include <cstdint>
#include <string>

#include "engine/api/records.h"
#include "engine/recovery/finish_record.h"

// r: the record of a journaled change of the marked partition p, and journal its journal as
// LoadFinishJournal read it; finished: the partition as the finish leaves it, on the shadow of the disk the
// finish's plan leaves. 0 when every block lands where the change writes. Otherwise, with *reason for the
// user: kTableBad (a block over a sector of another kind, a directory sector given other entries, or more
// sectors than any window writes), the HPFS check's code (500 or more) when the HPFS volume the finish
// leaves cannot be told apart, or, without a reason, an I/O or memory code. Nothing is written.
[[nodiscard]] int CheckJournalTargets(const pi* p, pi* finished, const FinishRecord& r, const uint8_t* journal,
                                      std::string* reason);
