#include "engine/ops/finish_chain.h"

#include <algorithm>

#include "engine/api/result_codes.h"
#include "engine/base/le.h"
#include "engine/base/sector_access.h"
#include "engine/base/sector_bytes.h"
#include "engine/table/disk_scan.h"
#include "engine/table/table_entry.h"

bool MarkedChain::Holds(uint32_t sector) const {
  return std::find(Records.begin(), Records.end(), sector) != Records.end();
}

namespace {

// Walks the chain from first, each link's target given by follow(holder, relative start). A sector without
// the boot signature is no record of the chain and ends its branch.
template <typename Follow>
int WalkChain(const pi* p, uint64_t low, uint64_t first, Follow follow, MarkedChain* chain) {
  *chain = MarkedChain{};
  const uint64_t end = PiEnd(*p);
  std::vector<uint64_t> waiting{first}, seen;
  while (!waiting.empty() && seen.size() < static_cast<size_t>(kMaxEpbrLinks)) {
    const uint64_t at = waiting.back();
    waiting.pop_back();
    if (at < low || at >= end || std::find(seen.begin(), seen.end(), at) != seen.end()) continue;
    seen.push_back(at);
    const uint32_t epbr = static_cast<uint32_t>(at);
    SectorBytes table;
    if (int rc = ReadDiskSectors(p->Disk, epbr, table.data(), 1)) return rc;
    if (GetLe16(table.data(), kBootSignatureAt) != kBootSignature) continue;
    chain->Records.push_back(epbr);
    for (uint8_t slot = 0; slot < kTableSlots; ++slot) {
      const TableEntryView entry = TableEntryView::InSector(table.data(), slot);
      if (entry.Type() == 0) continue;
      if (entry.Type() == kExtendedType) {
        waiting.push_back(follow(epbr, entry.RelativeStart()));
      } else if (entry.Sectors() != 0) {
        const uint64_t start = uint64_t{epbr} + entry.RelativeStart();
        chain->Volumes.push_back({start, start + entry.Sectors(), entry.Type()});
      }
    }
  }
  return kOk;
}

}  // namespace

int ReadMarkedChain(const pi* p, const ExtendedMoveRecord& r, MarkedChain* chain) {
  // Where the link held at holder leads: the record's target when the link names it counted from either
  // start, else counted from the old start.
  const auto follow = [&](uint32_t holder, uint32_t relative) -> uint64_t {
    const uint64_t fromOld = uint64_t{r.OldStart} + relative, fromNew = uint64_t{r.NewStart} + relative;
    for (uint32_t i = 0; i < r.LinkCount; ++i) {
      const ExtendedMoveRecord::Link& l = r.Links[i];
      if (l.Holder == holder && (l.Target == fromOld || l.Target == fromNew)) return l.Target;
    }
    return fromOld;
  };
  return WalkChain(p, std::min(r.OldStart, r.NewStart), r.OldStart, follow, chain);
}
