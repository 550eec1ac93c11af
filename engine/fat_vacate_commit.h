// Laying down a vacating whose FAT and directory writes were held (sector_staging.h) in a marked window of
// its own, for an operation that goes on with the vacated volume on the disk.
//
// The held sectors become a finish journal (finish_record.h) in clusters that the volume uses neither
// before nor after the vacating, with its record in the partition's last sector, a resize's record that
// leaves the entry's size and type as they are. Then the partition is marked, the journal is copied to its
// places, and the entry gets its type back. A crash anywhere leaves the volume as it was before the
// vacating, clean, or marked with a record whose finish gives the vacated volume, clean.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine/fat_params.h"
#include "engine/records.h"
#include "engine/sector_staging.h"

// Whether the partition's last sector (sects - 1) lies in a cluster the volume uses, bad ones included:
// the record of such a window cannot lie there.
[[nodiscard]] bool LastSectorInUse(const FatParms& parms, uint32_t sects);

// p and a handle on it, held by the operation; before: the FAT as the disk holds it; after: the FAT as the
// vacating left it (clusters marked reserved count as used). 0, 2008 (no room for the journal), or a code
// of the journal, the table or the disk.
[[nodiscard]] int CommitHeldVacate(pi* p, int handle, const std::map<uint32_t, SectorStaging::Sector>& held,
                                   const std::vector<uint16_t>& before, const FatParms& after);
