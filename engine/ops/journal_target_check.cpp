#include "engine/ops/journal_target_check.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/api/result_codes.h"
#include "engine/base/sector_access.h"
#include "engine/base/sector_bytes.h"
#include "engine/fat/fat_sector_kinds.h"
#include "engine/hpfs/hpfs_boot_sector.h"
#include "engine/hpfs/hpfs_sector_kinds.h"
#include "engine/recovery/journal_targets.h"

namespace {

// The most sectors a window's journal writes: its data once, and a FAT resize's copies of the FAT again.
constexpr uint64_t kMostWrittenSects = 2 * uint64_t{kMostJournalSects};

// Every sector a journal writes, ascending, with the bytes the last block that writes it leaves there.
class JournalSectors {
 public:
  // 0, or kTableBad when the blocks write more sectors than any window writes.
  [[nodiscard]] int Gather(const FinishRecord& r, const uint8_t* journal) {
    uint64_t written = 0;
    ForEachJournalBlock(r, journal, [&](uint32_t, uint32_t count, const uint8_t*) { written += count; });
    if (written > kMostWrittenSects) return kTableBad;
    struct Written {
      uint32_t Sect;
      uint32_t Order;
      const uint8_t* Bytes;
    };
    std::vector<Written> all;
    all.reserve(written);
    uint32_t order = 0;
    ForEachJournalBlock(r, journal, [&](uint32_t target, uint32_t count, const uint8_t* bytes) {
      for (uint32_t i = 0; i < count; ++i) all.push_back({target + i, order++, bytes + uint64_t{i} * kSectorBytes});
    });
    std::sort(all.begin(), all.end(), [](const Written& a, const Written& b) {
      return a.Sect != b.Sect ? a.Sect < b.Sect : a.Order < b.Order;
    });
    for (size_t i = 0; i < all.size(); ++i) {
      if (i + 1 < all.size() && all[i + 1].Sect == all[i].Sect) continue;  // a later block writes it again
      sects_.push_back(all[i].Sect);
      bytes_.push_back(all[i].Bytes);
    }
    return kOk;
  }

  const std::vector<uint32_t>& Sects() const { return sects_; }
  // The journal's bytes for sect, or null when it does not write it.
  const uint8_t* At(uint32_t sect) const {
    const auto at = std::lower_bound(sects_.begin(), sects_.end(), sect);
    return at != sects_.end() && *at == sect ? bytes_[static_cast<size_t>(at - sects_.begin())] : nullptr;
  }
  // The sectors as runs of neighbours.
  std::vector<HpfsSectorKinds::Range> Runs() const {
    std::vector<HpfsSectorKinds::Range> runs;
    for (const uint32_t s : sects_) {
      if (!runs.empty() && uint64_t{runs.back().First} + runs.back().Count == s) {
        ++runs.back().Count;
      } else {
        runs.push_back({s, 1});
      }
    }
    return runs;
  }

 private:
  std::vector<uint32_t> sects_;
  std::vector<const uint8_t*> bytes_;
};

class TargetCheck {
 public:
  TargetCheck(const pi* p, pi* finished, const FinishRecord& r, const JournalSectors& sectors, std::string* reason)
      : p_(p), finished_(finished), r_(r), sectors_(sectors), reason_(reason) {}

  [[nodiscard]] int Refuse(int code, const std::string& why) const {
    *reason_ = why;
    return code;
  }
  std::string At(uint32_t sect) const { return " at sector " + std::to_string(uint64_t{p_->StartSect} + sect); }

  bool WritesPastSystemArea() const {
    // The kinds from kHpfsBitmap on lie past the system area.
    const auto first = static_cast<uint32_t>(JournalTarget::kHpfsBitmap);
    for (uint32_t k = first; k <= static_cast<uint32_t>(JournalTarget::kHpfsPastVolume); ++k) {
      if (JournalMayWrite(r_.Operation, static_cast<JournalTarget>(k))) return true;
    }
    return false;
  }

  // Every sector of a kind the window writes.
  template <class Kinds>
  [[nodiscard]] int Placed(const Kinds& kinds) const {
    for (const uint32_t s : sectors_.Sects()) {
      const JournalTarget kind = kinds.KindOf(s);
      if (!JournalMayWrite(r_.Operation, kind)) {
        return Refuse(kTableBad, std::string("its journal writes over ") + JournalTargetName(kind) + At(s));
      }
    }
    return kOk;
  }

  // A FAT volume as the finish leaves it, up to the volume's final end (a vacating's entry may be marked
  // smaller than its volume; the checks of the record took that range as the partition's).
  [[nodiscard]] int Fat() const {
    const uint64_t span = std::max(r_.PartitionSects, r_.FinalSects);
    const FatSectorSource read = [&](uint32_t first, uint32_t count, uint8_t* into) -> int {
      if (uint64_t{first} + count > span) return kSectorNotFound;
      return ReadDiskSectors(finished_->Disk, finished_->StartSect + first, into, count);
    };
    FatSectorKinds kinds;
    if (int rc = kinds.Read(read, r_.FinalSects)) return rc;
    if (int rc = Placed(kinds)) return rc;
    // A directory's sector keeps its entries: what the window changes in them is where their clusters are.
    for (const uint32_t s : sectors_.Sects()) {
      if (kinds.KindOf(s) != JournalTarget::kFatDirectory) continue;
      SectorBytes disk;
      if (int rc = ReadDiskSectors(p_->Disk, p_->StartSect + s, disk.data(), 1)) return rc;
      if (!KeepsDirectoryEntries(disk.data(), sectors_.At(s))) {
        return Refuse(kTableBad, "its journal writes other entries over a directory" + At(s));
      }
    }
    return kOk;
  }

  // An HPFS volume: its system area told by the places, the rest in the volume as the finish leaves it,
  // loaded and checked.
  [[nodiscard]] int Hpfs() const {
    for (const uint32_t s : sectors_.Sects()) {
      if (s >= kHpfsSystemAreaSects) {
        if (!WritesPastSystemArea()) return Refuse(kTableBad, "its journal writes past the boot area" + At(s));
        break;
      }
      const JournalTarget kind = HpfsSystemAreaKind(s);
      if (!JournalMayWrite(r_.Operation, kind)) {
        return Refuse(kTableBad, std::string("its journal writes over ") + JournalTargetName(kind) + At(s));
      }
    }
    HpfsSectorKinds kinds;
    if (int rc = kinds.Identify(finished_, sectors_.Runs())) {
      // Codes of 500 and more name the volume's damage; the rest are the disk's or the memory's.
      if (rc < 500) return rc;
      return Refuse(rc, "the volume its journal leaves fails the check (" + std::to_string(rc) + ")");
    }
    return Placed(kinds);
  }

 private:
  const pi* p_;
  pi* finished_;
  const FinishRecord& r_;
  const JournalSectors& sectors_;
  std::string* reason_;
};

}  // namespace

int CheckJournalTargets(const pi* p, pi* finished, const FinishRecord& r, const uint8_t* journal,
                        std::string* reason) {
  JournalSectors sectors;
  const TargetCheck check(p, finished, r, sectors, reason);
  if (int rc = sectors.Gather(r, journal)) {
    return check.Refuse(rc, "its journal writes more sectors than any change does");
  }
  return r.FinalFsKind == kKindFat ? check.Fat() : check.Hpfs();
}
