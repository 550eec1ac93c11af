// The finisher of an interrupted change over a whole marked state from outside bytes: the partition table
// and its extended boot records, the marked partitions' first and last sectors, the records (at a
// partition's end, inside a conversion's KV sector, in an EPBR's code area) and the journals and displaced
// sectors they name. What must hold whatever the bytes say:
// - a finish that asks nothing writes nothing (every check comes before the question);
// - no write lands in another listed partition, whatever the table and the records claim (but for a table
//   sector, which a damaged table may list inside one), nor in a logical partition of the chain of a marked
//   extended partition, which the list does not hold (read from the chain before the finish);
// - a partition the finish gave its final type and size holds no volume larger than its entry;
// - after a finish that answers done, the disk's table, listed again and followed past every fault, shows no
//   fault it did not show before, and every partition listed before (but the marked one), with every
//   logical partition of a marked extended partition's chain, is listed again at the same place, size and
//   type.
// Input: byte 0 says what to put right first, so that the fuzzer gets past the checksums to the fields
// behind (bit 0 the journals' checksums, bit 1 the records', bit 2 the marked primary entry and its move
// record made to span the record's two places, its record copied into the span's top two sectors; bit 4 a
// journal's block list filled with copies of its first block from its first empty slot on, as far as its
// record claims; bit 5 the addresses of every EPBR's link entry made to agree with its relative start and
// size, counted from the extended partition's entry, so that changed links pass the table's address
// checks); bit 3 gives the switch /IPE. Then the disk's size in sectors (32 bits), its heads and sectors per track (a byte
// each), then any number of sectors, each its number (32 bits) and its 512 bytes; the rest reads as zeros.
// The seeds are marked states taken from real crash replays (seeds/make-finish-seeds.sh).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "engine/base/le.h"
#include "engine/base/library_state.h"
#include "engine/ops/partition_classify.h"
#include "engine/recovery/finish_record.h"
#include "engine/table/shadow_list.h"
#include "engine/table/table_check.h"
#include "tests/fuzz/quiet_ui.h"
#include "tests/support/memory_platform.h"

namespace {

using sorvane::DiskGeometry;
using sorvane::MemoryDisk;
using sorvane::MemoryPlatform;

constexpr uint32_t kKvSignature = 0x2A201A4C;
constexpr uint8_t kMarked = 0x3C;
// The most journal sectors whose checksum the target puts right (a larger one stays as it is).
constexpr uint64_t kMostSummedSects = 4096;

using Sectors = std::map<uint32_t, std::vector<uint8_t>>;

const std::vector<uint8_t>* Find(const Sectors& s, uint64_t sector) {
  auto found = s.find(static_cast<uint32_t>(sector));
  return sector <= 0xFFFFFFFFu && found != s.end() ? &found->second : nullptr;
}

// The block list of the journal a record names, from its first empty slot on and as far as the record's
// count claims (at most what the journal's sectors hold), filled with copies of its first block: lists of
// any length, which a loader must bound.
void FillBlockList(Sectors& s, const uint8_t* record) {
  constexpr uint64_t kBlocksPerSector = 512 / 12;
  const uint64_t first = uint64_t{GetLe32(record, 0x00C)} + GetLe32(record, 0x024), count = GetLe32(record, 0x028);
  const std::vector<uint8_t>* head = Find(s, first);
  if (count > kMostSummedSects || head == nullptr || first + count > 0xFFFFFFFFu) return;
  const std::vector<uint8_t> block(head->begin(), head->begin() + 12);
  const uint64_t slots = std::min<uint64_t>(GetLe32(record, 0x02C), count * kBlocksPerSector);
  bool filling = false;
  for (uint64_t i = 1; i < slots; ++i) {
    std::vector<uint8_t>& sector = s[static_cast<uint32_t>(first + i / kBlocksPerSector)];
    sector.resize(512);
    uint8_t* slot = sector.data() + (i % kBlocksPerSector) * 12;
    filling = filling || GetLe32(slot, 4) == 0;
    if (filling) std::copy(block.begin(), block.end(), slot);
  }
}

// The checksum of the journal a record names (its fields at record), read from the input's sectors.
void FixJournalSum(const Sectors& s, uint8_t* record) {
  const uint64_t first = uint64_t{GetLe32(record, 0x00C)} + GetLe32(record, 0x024), count = GetLe32(record, 0x028);
  if (count > kMostSummedSects) return;
  std::vector<uint8_t> journal(count * 512, 0);
  for (uint64_t i = 0; i < count; ++i) {
    if (const std::vector<uint8_t>* b = Find(s, first + i)) std::copy(b->begin(), b->end(), journal.begin() + i * 512);
  }
  PutLe32(record, 0x030, FinishChecksum(journal.data(), journal.size()));
}

// Every record among the input's sectors, by its signature and kind.
void FixChecksums(uint8_t flags, Sectors& s) {
  for (auto& [sector, bytes] : s) {
    uint8_t* b = bytes.data();
    if (GetLe32(b, 0) != kKvSignature) continue;
    const uint32_t kind = GetLe32(b, 4);
    if (kind == 1 && b[0x1FE] == 'K' && b[0x1FF] == 'V') {
      // A conversion's KV sector: its record's fields at 0x100, the checksum right behind them.
      constexpr size_t kAt = 0x100, kFields = 0x48;
      if ((flags & 1) != 0) FixJournalSum(s, b + kAt);
      if ((flags & 2) != 0) {
        uint8_t own[512] = {};
        std::copy(b + kAt, b + kAt + kFields, own);
        PutLe32(b, kAt + kFields, FinishChecksum(own, 0x1FC));
      }
    } else if (kind == kKvKindFinishJournal && GetLe32(b, 8) == kFinishExtendedStart) {
      if ((flags & 2) != 0) PutLe32(b, 0x1B8, FinishChecksum(b, 0x1B8));
    } else if (kind == kKvKindFinishJournal) {
      if ((flags & 16) != 0) FillBlockList(s, b);
      if ((flags & 1) != 0) FixJournalSum(s, b);
      if ((flags & 2) != 0) PutLe32(b, 0x1FC, FinishChecksum(b, 0x1FC));
    }
  }
}

// The first marked primary entry and the move record at its top: the entry and the record's span become
// what the record's two places make, and the record goes into the span's top two sectors.
void SpanTheMove(Sectors& s) {
  std::vector<uint8_t>* mbr = s.count(0) != 0 ? &s[0] : nullptr;
  if (mbr == nullptr) return;
  for (size_t e = 446; e < 510; e += 16) {
    if ((*mbr)[e + 4] != kMarked) continue;
    const uint64_t top = uint64_t{GetLe32(mbr->data(), e + 8)} + GetLe32(mbr->data(), e + 12) - 1;
    const std::vector<uint8_t>* found = Find(s, top);
    if (found == nullptr) return;
    std::vector<uint8_t> r = *found;
    const uint32_t op = GetLe32(r.data(), 8);
    if (GetLe32(r.data(), 0) != kKvSignature || (op != kFinishMove && op != kFinishSectorMove)) return;
    const uint64_t oldStart = GetLe32(r.data(), 0x034), newStart = GetLe32(r.data(), 0x038);
    const uint64_t low = std::min(oldStart, newStart), span = std::max(oldStart, newStart) + GetLe32(r.data(), 0x014) - low;
    if (span < 2 || low + span > 0xFFFFFFFFu) return;
    PutLe32(r.data(), 0x00C, static_cast<uint32_t>(low));
    PutLe32(r.data(), 0x010, static_cast<uint32_t>(span));
    PutLe32(r.data(), 0x1FC, FinishChecksum(r.data(), 0x1FC));
    PutLe32(mbr->data(), e + 8, static_cast<uint32_t>(low));
    PutLe32(mbr->data(), e + 12, static_cast<uint32_t>(span));
    s[static_cast<uint32_t>(low + span - 1)] = r;
    s[static_cast<uint32_t>(low + span - 2)] = r;
    return;
  }
}

// CHS bytes of sector lba as a table entry holds them (a place past cylinder 1023 as the largest address).
void PutChs(uint8_t* at, uint64_t lba, uint16_t heads, uint16_t spt) {
  uint64_t cylinder = lba / (uint64_t{heads} * spt), head = lba / spt % heads, sector = lba % spt + 1;
  if (cylinder > 1023) cylinder = 1023, head = heads - 1u, sector = spt;
  at[0] = static_cast<uint8_t>(head);
  at[1] = static_cast<uint8_t>(sector | ((cylinder >> 2) & 0xC0));
  at[2] = static_cast<uint8_t>(cylinder);
}

// Every EPBR's link entry (slot 1, type 0x05) gets the addresses of its relative start and size, counted
// from the extended partition's entry in the MBR (type 0x05, or a marked one).
void AddressLinks(Sectors& s, uint16_t heads, uint16_t spt) {
  const std::vector<uint8_t>* mbr = Find(s, 0);
  if (mbr == nullptr) return;
  uint64_t base = 0;
  for (size_t e = 446; e < 510 && base == 0; e += 16) {
    if ((*mbr)[e + 4] == 0x05 || (*mbr)[e + 4] == kMarked) base = GetLe32(mbr->data(), e + 8);
  }
  if (base == 0) return;
  for (auto& [sector, bytes] : s) {
    uint8_t* link = bytes.data() + 446 + 16;
    if (sector == 0 || bytes[510] != 0x55 || bytes[511] != 0xAA || link[4] != 0x05) continue;
    const uint64_t first = base + GetLe32(link, 8), count = GetLe32(link, 12);
    PutChs(link + 1, first, heads, spt);
    PutChs(link + 5, first + (count != 0 ? count - 1 : 0), heads, spt);
  }
}

// A partition as the list shows it.
using Listed = std::tuple<uint64_t, uint64_t, uint8_t, bool>;

// A fault as the oracle compares it: its rule, the kind of record it is about, and that record's first
// sector (kOwnRecord where the record is none of kept's partitions).
using FaultKey = std::tuple<int, int, uint64_t>;
constexpr uint64_t kOwnRecord = ~uint64_t{0};

// Every fault of the disk's table as a list read past each of them finds it. A fault about a record that
// is none of kept's partitions (the finished partition's own entry and extended boot record wherever the
// finish put them, or any other record) is named by its rule alone, not by its place or kind; one about a
// kept partition or the chain's course by its rule and its place (and its kind, but for a rule about the
// place alone). With
// chainOnly, only the faults of the chain's course (loops, links that lead nowhere or out of the extended
// partition): a marked extended partition's chain is not listed before its finish, so the faults of its
// entries have nothing to be held to.
std::vector<FaultKey> TableFaults(DiskInfo* disk, const std::vector<Listed>& kept, bool chainOnly) {
  TableErrorsIgnored all(true);
  ShadowList list;
  TableScanState scan;
  (void)list.Read(disk, ClassifyWithoutUsage, &scan);  // a list that stops early shows fewer faults
  std::vector<FaultKey> faults;
  for (const TableScanState::Noted& f : scan.Faults) {
    if (chainOnly && f.Record != TableRecord::Chain) continue;
    // The chain's course is named by the link's target, whoever holds it.
    const bool keptOne = f.Record == TableRecord::Chain ||
                         std::any_of(kept.begin(), kept.end(), [&](const Listed& l) { return std::get<0>(l) == f.Subject; });
    const bool placeRule = f.Rule == TableRule::BeginsPastDisk || f.Rule == TableRule::StartOffCylinder ||
                           f.Rule == TableRule::StartOffTrack;
    const int kind = !keptOne || placeRule ? -1 : static_cast<int>(f.Record);
    faults.emplace_back(static_cast<int>(f.Rule), kind, keptOne ? f.Subject : kOwnRecord);
  }
  return faults;
}

// A disk that stops the run at the first write into a partition the finish must leave alone.
class GuardedDisk : public MemoryDisk {
 public:
  using MemoryDisk::MemoryDisk;
  struct Range {
    uint64_t first, end;
    uint8_t type = 0;
  };
  std::vector<Range> others;
  std::vector<uint32_t> tables;  // the MBR and every listed EPBR, which a damaged table may place anywhere
  int Write(uint32_t first, uint32_t count, const uint8_t* buffer) override {
    const bool table = count == 1 && std::find(tables.begin(), tables.end(), first) != tables.end();
    for (const Range& r : others) {
      if (!table && first < r.end && uint64_t{first} + count > r.first) std::abort();
    }
    return MemoryDisk::Write(first, count, buffer);
  }
};

// Whether p is a marked primary entry whose first sector holds the record of a move of its start (and whose
// last two hold no record of another kind).
bool IsMarkedExtendedMove(MemoryDisk& disk, const pi& p) {
  uint8_t first[512], sector[512];
  if ((p.Flags & kPiLogical) != 0 || p.NumSects < 3 || disk.Read(p.StartSect, 1, first) != 0) return false;
  if (GetLe32(first, 0) != kKvSignature || GetLe32(first, 4) != kKvKindFinishJournal ||
      GetLe32(first, 8) != kFinishExtendedStart || GetLe32(first, 0x1B8) != FinishChecksum(first, 0x1B8)) {
    return false;
  }
  for (uint64_t s : {uint64_t{p.StartSect} + p.NumSects - 1, uint64_t{p.StartSect} + p.NumSects - 2}) {
    if (disk.Read(static_cast<uint32_t>(s), 1, sector) == 0 && GetLe32(sector, 0) == kKvSignature) return false;
  }
  return true;
}

// The logical partitions of the chain of a marked extended partition, read from the disk before the finish.
// The chain is followed from the record's old start and from the entry's start; a link counts from the old
// start, or, where no record with the boot signature lies there, from the new one (the move rewrites the
// links one by one).
std::vector<GuardedDisk::Range> MarkedChainVolumes(MemoryDisk& disk, const pi& p) {
  std::vector<GuardedDisk::Range> volumes;
  uint8_t first[512], sector[512];
  if (!IsMarkedExtendedMove(disk, p) || disk.Read(p.StartSect, 1, first) != 0) return volumes;
  const uint64_t oldStart = GetLe32(first, 0x0C), newStart = GetLe32(first, 0x10);
  const uint64_t low = std::min({oldStart, newStart, uint64_t{p.StartSect}}), end = uint64_t{p.StartSect} + p.NumSects;
  const auto isRecord = [&](uint64_t at) {
    return at >= low && at < end && disk.Read(static_cast<uint32_t>(at), 1, sector) == 0 && sector[510] == 0x55 &&
           sector[511] == 0xAA;
  };
  std::vector<uint64_t> waiting{oldStart, p.StartSect}, seen;
  while (!waiting.empty() && seen.size() < 256) {
    const uint64_t at = waiting.back();
    waiting.pop_back();
    if (std::find(seen.begin(), seen.end(), at) != seen.end() || !isRecord(at)) continue;
    seen.push_back(at);
    uint8_t table[512];
    std::copy(sector, sector + 512, table);
    for (size_t e = 446; e < 510; e += 16) {
      const uint8_t type = table[e + 4];
      const uint64_t relative = GetLe32(table, e + 8), count = GetLe32(table, e + 12);
      if (type == 0x05) {
        waiting.push_back(isRecord(oldStart + relative) ? oldStart + relative : newStart + relative);
      } else if (type != 0 && count != 0) {
        volumes.push_back({at + relative, at + relative + count, type});
      }
    }
  }
  return volumes;
}

DiskInfo* TheDisk() {
  DiskInfo* d = nullptr;
  return enGetDiskList(&d) == 0 ? d : nullptr;
}

bool HoldsVolume(const pi& p) {
  return p.SysType != kMarked && p.NumSects != 0 && p.FsKind != kKindFree && p.FsKind != kKindExtended &&
         p.FsKind != kKindEpbr;
}

// A volume larger than its entry: a FAT boot sector's total, or an HPFS super block's sector count.
bool VolumeOverflows(MemoryDisk& disk, const pi& p) {
  uint8_t boot[512], super[512];
  if (disk.Read(p.StartSect, 1, boot) != 0) return false;
  const uint32_t bps = GetLe16(boot, 11), small = GetLe16(boot, 19), total = small != 0 ? small : GetLe32(boot, 32);
  const bool fat = (p.SysType & 0x0F) == 0x01 || (p.SysType & 0x0F) == 0x04 || (p.SysType & 0x0F) == 0x06;
  if (fat && (bps == 512 || bps == 1024 || bps == 2048 || bps == 4096) && total != 0) {
    return uint64_t{total} * (bps / 512) > p.NumSects;
  }
  if ((p.SysType & 0x0F) == 0x07 && p.NumSects > 17 && disk.Read(p.StartSect + 16, 1, super) == 0 &&
      GetLe32(super, 0) == 0xF995E849) {
    return GetLe32(super, 16) > p.NumSects;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kHeader = 7, kSectorRecord = 4 + 512;
  if (size < kHeader + kSectorRecord) return 0;
  const uint8_t flags = data[0];
  const uint32_t sectors = std::max<uint32_t>(GetLe32(data, 1), 4096);
  const uint16_t heads = std::max<uint8_t>(data[5], 1), spt = std::clamp<uint8_t>(data[6] & 63, 1, 63);
  const uint64_t cylinders = std::min<uint64_t>(sectors / (uint64_t{heads} * spt), 65535);
  if (cylinders == 0) return 0;
  Sectors input;
  for (size_t at = kHeader; at + kSectorRecord <= size; at += kSectorRecord) {
    const uint32_t sector = GetLe32(data, at);
    if (sector < sectors) input[sector].assign(data + at + 4, data + at + kSectorRecord);
  }
  if ((flags & 4) != 0) SpanTheMove(input);
  if ((flags & 32) != 0) AddressLinks(input, heads, spt);
  FixChecksums(flags, input);

  GuardedDisk disk(sectors);
  for (const auto& [sector, bytes] : input) disk.Put(sector, bytes.data(), bytes.size());
  MemoryPlatform platform(&disk, DiskGeometry{static_cast<uint16_t>(cylinders), heads, spt});
  sorvane::SetPlatformOverride(&platform);
  char prog[] = "fuzz", ipe[] = "/IPE";
  char* argv[] = {prog, (flags & 8) != 0 ? ipe : nullptr, nullptr};
  int pending = 0;
  if (enOpen(2, nullptr, (flags & 8) != 0 ? 2 : 1, argv, &pending, 0) == 0 && TheDisk() != nullptr) {
    // The marked partitions by their start, looked up afresh each time: a finish may read the list again.
    std::vector<uint32_t> marked;
    for (pi* p = TheDisk()->FirstPi; p != nullptr; p = p->Next) {
      if (p->SysType == kMarked) marked.push_back(p->StartSect);
    }
    for (uint32_t start : marked) {
      pi* p = TheDisk()->FirstPi;
      while (p != nullptr && !(p->SysType == kMarked && p->StartSect == start)) p = p->Next;
      if (p == nullptr) continue;
      std::map<uint64_t, uint32_t> before;  // every partition holding a volume, by start: its size
      std::vector<Listed> kept;             // every partition but the marked one, as the list shows it
      disk.others.clear();
      disk.tables = {0};
      for (const pi* q = TheDisk()->FirstPi; q != nullptr; q = q->Next) {
        if (q->FsKind == kKindEpbr) disk.tables.push_back(q->StartSect);
        if (q != p && q->FsKind != kKindFree && q->FsKind != kKindEpbr && q->NumSects != 0) {
          kept.emplace_back(q->StartSect, q->NumSects, q->SysType, (q->Flags & kPiLogical) != 0);
        }
        if (!HoldsVolume(*q)) continue;
        before[q->StartSect] = q->NumSects;
        disk.others.push_back({q->StartSect, uint64_t{q->StartSect} + q->NumSects});
      }
      const std::vector<GuardedDisk::Range> chain = MarkedChainVolumes(disk, *p);
      for (const GuardedDisk::Range& logical : chain) {
        disk.others.push_back(logical);
        kept.emplace_back(logical.first, logical.end - logical.first, logical.type, true);
      }
      const bool chainOnly = IsMarkedExtendedMove(disk, *p);
      const std::vector<FaultKey> faults = TableFaults(TheDisk(), kept, chainOnly);
      const uint64_t writes = disk.writes(), questions = QuietUiQuestions();
      const int rc = enFinishInterrupted(p);
      disk.others.clear();
      if (QuietUiQuestions() == questions && disk.writes() != writes) std::abort();
      if (rc == 0 && TheDisk() != nullptr) {
        for (const FaultKey& fault : TableFaults(TheDisk(), kept, chainOnly)) {
          if (std::find(faults.begin(), faults.end(), fault) == faults.end()) std::abort();
        }
        std::vector<Listed> now;
        for (const pi* q = TheDisk()->FirstPi; q != nullptr; q = q->Next) {
          now.emplace_back(q->StartSect, q->NumSects, q->SysType, (q->Flags & kPiLogical) != 0);
        }
        for (const Listed& l : kept) {
          if (std::find(now.begin(), now.end(), l) == now.end()) std::abort();
        }
      }
      for (const pi* q = TheDisk() != nullptr ? TheDisk()->FirstPi : nullptr; q != nullptr; q = q->Next) {
        auto was = before.find(q->StartSect);
        const bool changed = was == before.end() || was->second != q->NumSects;
        if (changed && HoldsVolume(*q) && VolumeOverflows(disk, *q)) std::abort();
      }
    }
    (void)enClose();  // the run is over whatever the close answers
  }
  sorvane::SetPlatformOverride(nullptr);
  return 0;
}
