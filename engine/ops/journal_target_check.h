// Where a finish journal's blocks land. A journal whose checksums hold may still name any sector of the
// volume; before it is replayed, every sector it writes is told apart in the volume the journal leaves
// (fat_sector_kinds.h, hpfs_sector_kinds.h) and must be of a kind its change's window writes
// (journal_targets.h), and a FAT directory sector it writes must keep that directory's entries.
#pragma once

#include <cstdint>
#include <string>

#include "engine/api/records.h"
#include "engine/recovery/finish_record.h"

// r: the record of a journaled change of the marked partition p, read through handle (a handle of p), and
// journal its journal as LoadFinishJournal read it. 0 when every block lands where the change writes.
// Otherwise, with *reason for the user: kTableBad (a block over a sector of another kind, a directory
// sector given other entries, or more sectors than any window writes), the HPFS check's code (500 or more)
// when the HPFS volume the journal leaves cannot be told apart, or, without a reason, an I/O or memory code.
// Nothing is written.
[[nodiscard]] int CheckJournalTargets(const pi* p, int handle, const FinishRecord& r, const uint8_t* journal,
                                      std::string* reason);
