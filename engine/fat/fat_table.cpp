/*
 * Converts FAT copies between their packed disk form and the in-memory table of one 16-bit entry
 * per cluster, reads copy 0 from a partition, and counts entry kinds. ReadFatCopy fetches only the
 * sectors that hold entries and DecodeFatCopy unpacks them. LoadFatEntries chains those two, and
 * LoadFat runs kvInitFatParms and opens the partition before it.
 */
#include "engine/fat/fat_table.h"

#include <utility>

#include "engine/api/result_codes.h"
#include "engine/base/diagnostics.h"
#include "engine/base/heap_block.h"
#include "engine/base/le.h"
#include "engine/base/sector_access.h"
#include "engine/fat/fat_io.h"
#include "engine/table/operation_session.h"

void UnpackFat12(uint16_t* entries, const uint8_t* fat12, uint16_t highest) {
  for (uint32_t i = 0; i <= highest; ++i) {
    // Entry i starts at byte i * 3 / 2: an even entry is the low 12 bits of the word there, and an
    // odd one is the high 12. For example, entry 3 is the word at byte 4 shifted right by 4.
    const uint16_t word = GetLe16(fat12, i * 3 / 2);
    uint16_t v = (i & 1) == 0 ? static_cast<uint16_t>(word & 0x0FFF) : static_cast<uint16_t>(word >> 4);
    // Values 0xFF7 and above become 0xFFF7 and above, so bad and end marks compare equal across
    // widths.
    if (v >= 0x0FF7) v = static_cast<uint16_t>(v | 0xF000);
    entries[i] = v;
  }
}

void PackFat12(uint8_t* fat12, const uint16_t* entries, uint16_t highest) {
  for (uint32_t i = 0; i <= highest; ++i) {
    const uint32_t at = i * 3 / 2;
    const uint16_t v = entries[i] & 0x0FFF;
    if ((i & 1) == 0) {
      fat12[at] = static_cast<uint8_t>(v);
      // Each entry shares one byte with its neighbour, and the neighbour's nibble is kept as it
      // stands in fat12.
      fat12[at + 1] = static_cast<uint8_t>((fat12[at + 1] & 0xF0) | (v >> 8));
    } else {
      fat12[at] = static_cast<uint8_t>((fat12[at] & 0x0F) | ((v & 0x0F) << 4));
      fat12[at + 1] = static_cast<uint8_t>(v >> 4);
    }
  }
}

uint32_t FatBytes(uint8_t fatType, uint16_t highest) {
  const uint32_t entries = highest + 1u;
  // Twelve-bit entries take a byte and a half each, rounded up: 10 entries take 15 bytes and 11
  // take 17.
  return fatType == 12 ? (entries * 3 + 1) / 2 : entries * 2;
}

uint32_t FatCoverSects(const FatGeometry& g) {
  return (FatBytes(g.FatType, g.HighestCluster) + g.BytesPerSect - 1u) / g.BytesPerSect;
}

int ReadFatCopy(int handle, const FatGeometry& g, uint32_t copy, HeapBlock<uint8_t>* raw) {
  // Freed first so that raw is empty whenever a later step fails.
  raw->Free();
  const uint32_t sects = FatCoverSects(g);
  HeapBlock<uint8_t> block;
  if (int rc = block.Allocate(static_cast<uint64_t>(sects) * g.BytesPerSect)) return rc;
  const uint32_t first = g.ReservedSects + copy * static_cast<uint32_t>(g.SectsPerFat);
  if (int rc = FatReadRun(handle, g.BytesPerSect, first, sects, block.get())) return rc;
  *raw = std::move(block);
  return kOk;
}

int DecodeFatCopy(const FatGeometry& g, const uint8_t* raw, HeapBlock<uint16_t>* entries) {
  entries->Free();
  HeapBlock<uint16_t> block;
  if (int rc = block.Allocate(g.HighestCluster + 1u)) return rc;
  if (IsFat12(g)) {
    UnpackFat12(block.get(), raw, g.HighestCluster);
  } else {
    for (uint32_t i = 0; i <= g.HighestCluster; ++i) block[i] = GetLe16(raw, i * 2u);
  }
  *entries = std::move(block);
  return kOk;
}

int LoadFatEntries(int handle, FatParms* parms) {
  HeapBlock<uint8_t> raw;
  if (int rc = ReadFatCopy(handle, *parms, 0, &raw)) {
    DebugPrint("%s failed: %d\n", "kvFatRead()", rc);
    return rc;
  }
  const int rc = DecodeFatCopy(*parms, raw.get(), &parms->Fat);
  if (rc != kOk) DebugPrint("%s failed: %d\n", "kvGetMemory()", rc);
  return rc;
}

int LoadFat(pi* p, FatParms* parms) {
  if (int rc = kvInitFatParms(p, parms)) {
    DebugPrint("%s failed: %d\n", "kvInitFatParms()", rc);
    return rc;
  }
  PartitionHandle handle;
  if (int rc = handle.Open(p)) {
    DebugPrint("%s failed: %d\n", "kvLogOpen()", rc);
    return rc;
  }
  return LoadFatEntries(handle.Get(), parms);
}

FatEntryCounts CountFatEntries(const uint16_t* fat, uint16_t highest) {
  FatEntryCounts counts{};
  for (uint32_t c = 2; c <= highest; ++c) {
    // Only exact 0 and 0xFFF7 are singled out; links, end marks and the reserved mark all count as
    // used.
    if (fat[c] == kFatFree) {
      ++counts.Free;
    } else if (fat[c] == kFatBad) {
      ++counts.Bad;
    } else {
      ++counts.Used;
    }
  }
  return counts;
}

uint32_t CountChainEnds(const uint16_t* fat, uint16_t highest, uint16_t limit) {
  uint32_t ends = 0;
  for (uint32_t c = 2; c <= highest; ++c) ends += fat[c] > limit ? 1 : 0;
  return ends;
}
