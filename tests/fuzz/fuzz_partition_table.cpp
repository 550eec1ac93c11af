// Partition tables from outside bytes: the scan must end, answer a code or a list, and never write; a
// partition on the disk offered for a move is offered room on its disk only (with /IPE too); closing leaves
// nothing open.
// Input: heads, sectors per track, a flags byte (bit 0: IPE), then records of a 16-bit sector number and
// 512 bytes that are placed at that sector of a 32 MiB disk.
#include <cstdint>
#include <cstdlib>

#include "engine/api/engine.h"
#include "engine/api/records.h"
#include "tests/support/memory_platform.h"

namespace {

// The room a move is offered keeps the partition on its disk: its start no lower than sector 0 and its end
// no further than the disk's last whole cylinder; the extended partition's start never reaches its end.
bool MoveStaysOnDisk(const DiskInfo& d, const pi& p, const MoveLimits& m) {
  if (m.NumSects != p.NumSects || m.FreeBefore > p.StartSect) return false;
  if (m.FreeAfter == 0) return true;
  if (p.FsKind == kKindExtended) return m.FreeAfter < p.NumSects;
  return uint64_t{p.StartSect} + p.NumSects + m.FreeAfter <= DiskTotalSects(d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sorvane;
  if (size < 3) return 0;
  uint16_t heads = static_cast<uint16_t>(data[0] % 255 + 1);
  uint16_t sectors = static_cast<uint16_t>(data[1] % 63 + 1);
  bool ipe = (data[2] & 1) != 0;
  const uint32_t total = 65536;
  MemoryDisk disk(total);
  for (size_t at = 3; at + 2 <= size;) {
    uint32_t sector = (static_cast<uint32_t>(data[at]) | (static_cast<uint32_t>(data[at + 1]) << 8)) % total;
    at += 2;
    size_t n = size - at < 512 ? size - at : 512;
    disk.Put(sector, data + at, n);
    at += n;
  }
  sorvane::DiskGeometry g{static_cast<uint16_t>(total / (heads * sectors)), heads, sectors};
  if (g.Cylinders == 0) return 0;
  MemoryPlatform platform(&disk, g);
  sorvane::SetPlatformOverride(&platform);

  char prog[] = "fuzz";
  char ipeArg[] = "/IPE";
  char* argv[] = {prog, ipeArg, nullptr};
  int pending = 0;
  if (enOpen(2, nullptr, ipe ? 2 : 1, argv, &pending, 0) == 0) {
    DiskInfo* d = nullptr;
    if (enGetDiskList(&d) != 0) std::abort();  // an open library has its list
    for (; d != nullptr; d = d->Next) {
      for (pi* p = d->FirstPi; p != nullptr; p = p->Next) {
        MoveLimits m{};
        ResizeLimits r{};
        if (enGetMoveLimits(p, &m) != 0) std::abort();
        // /IPE lists a damaged table as it stands, entries past the disk's end among them: a partition that
        // lies on the disk is still offered room on it only.
        const bool onDisk = !ipe || PiEnd(*p) <= DiskTotalSects(*d);
        if (onDisk && (p->OpsAllowed & kOpMove) != 0 && !MoveStaysOnDisk(*d, *p, m)) std::abort();
        if (enGetResizeLimits(p, &r) == 0 && r.MinSects > r.MaxSects) std::abort();
        enRoundSize(p, p->NumSects, 2);
        enRoundStart(p, p->StartSect, 2);
      }
    }
    // Nothing was changed, so no restart is asked for, and every volume read was closed again.
    if (enClose() != 0) std::abort();
  }
  sorvane::SetPlatformOverride(nullptr);
  if (disk.writes() != 0) std::abort();  // looking at a disk never writes to it
  return 0;
}
