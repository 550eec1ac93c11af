// The finisher of an interrupted change over a partition's last sectors from outside bytes. A record or
// journal that does not check out is refused with nothing written; one that does is replayed, and the
// partition leaves the in-progress type. Input: byte 0 says which checksums to put right first (bit 0 the
// journal's, bit 1 the record's, after its partition fields are made to match; bit 2: the record is the one
// a conversion keeps inside its KV sector), so that the fuzzer gets past them to the fields behind; the rest
// are the partition's last sectors, the last one the record's.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/engine.h"
#include "engine/finish_record.h"
#include "engine/le.h"
#include "engine/result_codes.h"
#include "tests/support/memory_platform.h"

namespace {

using sorvane::DiskGeometry;
using sorvane::MemoryDisk;
using sorvane::MemoryPlatform;

constexpr uint32_t kStart = 16;
constexpr uint32_t kSectors = 64 * 2 * 16;
constexpr uint32_t kPartitionSects = kSectors - kStart;
constexpr size_t kMostTailSects = 256;

void PutTable(MemoryDisk& disk) {
  uint8_t mbr[512] = {};
  uint8_t* e = mbr + 446;
  e[1] = 1;
  e[2] = 1;
  e[4] = 0x3C;
  e[5] = 1;
  e[6] = 16;
  e[7] = 63;
  PutLe32(e, 8, kStart);
  PutLe32(e, 12, kPartitionSects);
  mbr[510] = 0x55;
  mbr[511] = 0xAA;
  disk.Put(0, mbr, sizeof mbr);
}

// The checksums the input asks for, in the tail (sectors tailFirst .. the partition's last, relative).
void FixChecksums(uint8_t flags, std::vector<uint8_t>& tail, uint32_t tailFirst) {
  uint8_t* sector = tail.data() + tail.size() - 512;
  // A conversion's record: its fields at 0x100 of the KV sector, its checksum right behind them.
  constexpr size_t kEmbeddedAt = 0x100, kEmbeddedBytes = 0x48;
  const bool embedded = (flags & 4) != 0;
  uint8_t* record = embedded ? sector + kEmbeddedAt : sector;
  if ((flags & 1) != 0) {
    const uint64_t first = GetLe32(record, 0x024), sects = GetLe32(record, 0x028);
    if (first >= tailFirst && first + sects <= kPartitionSects - 1) {
      PutLe32(record, 0x030, FinishChecksum(tail.data() + (first - tailFirst) * 512, sects * 512));
    }
  }
  if ((flags & 2) != 0) {
    PutLe32(record, 0x00C, kStart);
    PutLe32(record, 0x010, kPartitionSects);
    if (embedded) {
      uint8_t own[512] = {};
      std::copy(record, record + kEmbeddedBytes, own);
      PutLe32(record, kEmbeddedBytes, FinishChecksum(own, 0x1FC));
    } else {
      PutLe32(record, 0x1FC, FinishChecksum(record, 0x1FC));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 + 512) return 0;
  const size_t sects = std::min((size - 1) / 512, kMostTailSects);
  std::vector<uint8_t> tail(data + 1, data + 1 + sects * 512);
  const uint32_t tailFirst = kPartitionSects - static_cast<uint32_t>(sects);
  FixChecksums(data[0], tail, tailFirst);

  MemoryDisk disk(kSectors);
  MemoryPlatform platform(&disk, DiskGeometry{64, 2, 16});
  PutTable(disk);
  for (size_t i = 0; i < sects; ++i) disk.Put(kStart + tailFirst + static_cast<uint32_t>(i), tail.data() + i * 512, 512);
  sorvane::SetPlatformOverride(&platform);
  char prog[] = "fuzz";
  char* argv[] = {prog, nullptr};
  int pending = 0;
  if (enOpen(2, nullptr, 1, argv, &pending, 0) == 0) {
    // Looked up afresh each time: a finish may read the disk list again, and p with it.
    const auto marked = [] {
      DiskInfo* d = nullptr;
      pi* p = enGetDiskList(&d) == 0 && d != nullptr ? d->FirstPi : nullptr;
      while (p != nullptr && p->SysType != 0x3C) p = p->Next;
      return p;
    };
    if (pi* p = marked(); p != nullptr) {
      const uint64_t before = disk.writes();
      const int rc = enFinishInterrupted(p);
      if ((rc == kNotSupported || rc == kCrcError) && disk.writes() != before) std::abort();
      if (rc == kOk && marked() != nullptr) std::abort();
    }
    enClose();
  }
  sorvane::SetPlatformOverride(nullptr);
  return 0;
}
