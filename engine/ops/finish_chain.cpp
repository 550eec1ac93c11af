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

namespace {

// Walks the chain from first, each record's table as prepare(record, table) leaves it and each link's
// target given by follow(holder, slot, relative start). A sector without the boot signature is no record of
// the chain and ends its branch; created stands for an empty record the finisher makes at first.
template <typename Prepare, typename Follow>
int WalkChain(const pi* p, uint64_t low, uint64_t first, bool created, Prepare prepare, Follow follow,
              MarkedChain* chain) {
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
    if (created && at == first) {
      ClearTableSector(table.data());
    } else {
      if (int rc = ReadDiskSectors(p->Disk, epbr, table.data(), 1)) return rc;
      if (GetLe16(table.data(), kBootSignatureAt) != kBootSignature) continue;
    }
    prepare(epbr, table.data());
    chain->Records.push_back(epbr);
    for (uint8_t slot = 0; slot < kTableSlots; ++slot) {
      const TableEntryView entry = TableEntryView::InSector(table.data(), slot);
      if (entry.Type() == 0) continue;
      if (entry.Type() == kExtendedType) {
        waiting.push_back(follow(epbr, slot, entry.RelativeStart()));
      } else if (entry.Sectors() != 0) {
        const uint64_t start = uint64_t{epbr} + entry.RelativeStart();
        chain->Volumes.push_back({start, start + entry.Sectors()});
      }
    }
  }
  return kOk;
}

// The link the record writes into slot 1 of holder, or null.
const ExtendedMoveRecord::Link* RecordLinkOf(const ExtendedMoveRecord& r, uint32_t holder) {
  for (uint32_t i = 0; i < r.LinkCount; ++i) {
    if (r.Links[i].Holder == holder) return &r.Links[i];
  }
  return nullptr;
}

}  // namespace

int ReadMarkedChain(const pi* p, const ExtendedMoveRecord& r, MarkedChain* chain) {
  // Where the link held at holder leads: the record's target when the link names it counted from either
  // start, else counted from the old start.
  const auto follow = [&](uint32_t holder, uint8_t, uint32_t relative) -> uint64_t {
    const uint64_t fromOld = uint64_t{r.OldStart} + relative, fromNew = uint64_t{r.NewStart} + relative;
    for (uint32_t i = 0; i < r.LinkCount; ++i) {
      const ExtendedMoveRecord::Link& l = r.Links[i];
      if (l.Holder == holder && (l.Target == fromOld || l.Target == fromNew)) return l.Target;
    }
    return fromOld;
  };
  return WalkChain(p, std::min(r.OldStart, r.NewStart), r.OldStart, false, [](uint32_t, uint8_t*) {}, follow, chain);
}

int ReadChainAfterFinish(const pi* p, const ExtendedMoveRecord& r, MarkedChain* chain) {
  // The finisher writes slot 1 of every holder the record names (a link entry where it was empty); every
  // other link stays as it is and then counts from the new start.
  const auto prepare = [&](uint32_t record, uint8_t* table) {
    const TableEntry link = TableEntry::InSector(table, 1);
    if (RecordLinkOf(r, record) != nullptr && link.Type() == 0) link.SetType(kExtendedType);
  };
  const auto follow = [&](uint32_t holder, uint8_t slot, uint32_t relative) -> uint64_t {
    const ExtendedMoveRecord::Link* l = slot == 1 ? RecordLinkOf(r, holder) : nullptr;
    return l != nullptr ? uint64_t{l->Target} : uint64_t{r.NewStart} + relative;
  };
  return WalkChain(p, r.NewStart, r.NewStart, r.Created, prepare, follow, chain);
}
