// Laying down a vacating whose FAT and directory writes were held (sector_staging.h) in a marked window of
// its own, for an operation (a conversion, a move) that goes on with the vacated volume on the disk.
//
// The held sectors become a finish journal (finish_record.h) of the operation's own kind, in clusters that
// the volume uses neither before nor after the vacating, with its record in the last sector of the marked
// entry. That is the partition's last sector when the volume leaves it free both before and after; when a
// cluster in use holds it, the entry is marked at the highest cylinder end below whose last sector lies in
// such a free cluster, above every journaled sector, with the record there naming the entry's true size.
// The write that marks the entry gives it that size; the journal is copied to its places; then the entry
// gets back its size and type in one write, and the record goes. A crash anywhere leaves the volume as it
// was before the vacating, clean, or marked with a record whose finish gives the vacated volume, clean.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine/api/records.h"
#include "engine/base/sector_staging.h"
#include "engine/fat/fat_params.h"

// Before the vacating writes anything: whether the volume (its FAT as the disk holds it) leaves a sector for
// the window's record at all, its partition's last sector or a cylinder end's in a free cluster. A vacating
// that finds none is refused with kFatNoFreeClusters.
[[nodiscard]] bool VacateWindowPossible(const pi* p, const FatParms& volume);

// p and a handle on it, held by the operation; operation: kFinishConversionVacate or kFinishMoveVacate;
// before: the FAT as the disk holds it; after: the FAT as the vacating left it (clusters marked reserved
// count as used). 0, 2008 (no room for the record or the journal), or a code of the journal, the table or
// the disk. Nothing is written for a refusal.
[[nodiscard]] int CommitHeldVacate(pi* p, int handle, uint32_t operation,
                                   const std::map<uint32_t, SectorStaging::Sector>& held,
                                   const std::vector<uint16_t>& before, const FatParms& after);
