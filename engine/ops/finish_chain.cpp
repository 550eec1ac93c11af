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

const MarkedChain::Volume* MarkedChain::VolumeAt(uint64_t sector) const {
  for (const Volume& v : Volumes) {
    if (sector >= v.First && sector < v.End) return &v;
  }
  return nullptr;
}

int ReadMarkedChain(const pi* p, const ExtendedMoveRecord& r, MarkedChain* chain) {
  *chain = MarkedChain{};
  const uint64_t low = std::min(r.OldStart, r.NewStart), end = PiEnd(*p);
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
  std::vector<uint64_t> waiting{r.OldStart}, seen;
  while (!waiting.empty() && seen.size() < static_cast<size_t>(kMaxEpbrLinks)) {
    const uint64_t at = waiting.back();
    waiting.pop_back();
    if (at < low || at >= end || std::find(seen.begin(), seen.end(), at) != seen.end()) continue;
    seen.push_back(at);
    SectorBytes table;
    if (int rc = ReadDiskSectors(p->Disk, static_cast<uint32_t>(at), table.data(), 1)) return rc;
    if (GetLe16(table.data(), kBootSignatureAt) != kBootSignature) continue;
    const uint32_t epbr = static_cast<uint32_t>(at);
    chain->Records.push_back(epbr);
    for (uint8_t slot = 0; slot < kTableSlots; ++slot) {
      const TableEntryView entry = TableEntryView::InSector(table.data(), slot);
      if (entry.Type() == 0) continue;
      if (entry.Type() == kExtendedType) {
        waiting.push_back(follow(epbr, entry.RelativeStart()));
      } else if (entry.Sectors() != 0) {
        const uint64_t first = uint64_t{epbr} + entry.RelativeStart();
        chain->Volumes.push_back({first, first + entry.Sectors()});
      }
    }
  }
  return kOk;
}
