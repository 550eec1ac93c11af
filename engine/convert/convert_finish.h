// The conversion's marked window as a finish journal (finish_record.h): the writes that replace the FAT
// boot area with the HPFS one are laid down, before the window opens, in sectors that neither the FAT
// volume nor the new HPFS volume uses; the conversion then copies them to their places, and a conversion
// cut off anywhere in the window is finished by copying them once more.
#pragma once

#include <cstdint>

#include "engine/recovery/finish_record.h"

// The window's writes in their order: sectors 1 to 19 zeroed in two pieces, the HPFS boot sector at sector
// 0, the super block and the spare block. Each image is 512 bytes. 0, 3, or 56 when journal is not a
// conversion's.
[[nodiscard]] int BuildConvertJournal(const uint8_t* boot, const uint8_t* super, const uint8_t* spare,
                                      FinishJournal* journal);
// Sectors that journal takes on the disk.
uint32_t ConvertJournalSects();
