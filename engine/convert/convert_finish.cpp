#include "engine/convert/convert_finish.h"

#include <vector>

#include "engine/api/records.h"
#include "engine/api/result_codes.h"
#include "engine/base/sector_bytes.h"
#include "engine/hpfs/hpfs_boot_sector.h"
#include "engine/hpfs/hpfs_spare_block.h"
#include "engine/hpfs/hpfs_super_block.h"

namespace {

// The old boot area past the boot sector is zeroed in pieces of at most this many sectors.
constexpr uint32_t kZeroPiece = 10;
constexpr uint32_t kZeroedSects = kHpfsSystemAreaSects - 1;
// Two zero pieces, the boot sector, the super block and the spare block.
constexpr uint32_t kBlocks = 5;
constexpr uint32_t kDataSects = kZeroedSects + 3;

}  // namespace

int BuildConvertJournal(const uint8_t* boot, const uint8_t* super, const uint8_t* spare, FinishJournal* journal) {
  const std::vector<uint8_t> zeros(uint64_t{kZeroPiece} * kSectorBytes);
  // The zeros clear the whole old boot area, the places of the super and spare block written after them
  // included.
  if (int rc = journal->Add(JournalTarget::kHpfsBootArea, 1, kZeroPiece, zeros.data())) return rc;
  if (int rc = journal->Add(JournalTarget::kHpfsBootArea, 1 + kZeroPiece, kZeroedSects - kZeroPiece, zeros.data())) {
    return rc;
  }
  if (int rc = journal->Add(JournalTarget::kHpfsBootSector, kHpfsBootSect, 1, boot)) return rc;
  if (int rc = journal->Add(JournalTarget::kHpfsSuperBlock, kHpfsSuperSect, 1, super)) return rc;
  return journal->Add(JournalTarget::kHpfsSpareBlock, kHpfsSpareSect, 1, spare);
}

uint32_t ConvertJournalSects() { return static_cast<uint32_t>(JournalSectorsFor(kBlocks, kDataSects)); }
