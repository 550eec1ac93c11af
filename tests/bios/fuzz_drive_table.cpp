// DOS's drive table from outside bytes: tables, chains, boot sectors and root directories of any content
// must give an answer for every drive and never read out of bounds or loop.
// Input, as the partition-table target's: heads, sectors per track, a byte not used here, then records of a
// 16-bit sector number and 512 bytes placed at that sector of a 32 MiB disk.
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "dos/drive_table.h"
#include "dos/image_drive_table.h"

namespace {

constexpr uint32_t kSectors = 65536;

class FuzzDisk final : public sorvane::SectorDevice {
 public:
  std::map<uint32_t, std::vector<uint8_t>> sectors;
  uint32_t SectorCount() const override { return kSectors; }
  int Read(uint32_t first, uint32_t count, uint8_t* buffer) override {
    if (uint64_t{first} + count > kSectors) return 48;
    for (uint32_t i = 0; i < count; ++i) {
      auto found = sectors.find(first + i);
      if (found == sectors.end()) std::memset(buffer + 512ull * i, 0, 512);
      else std::memcpy(buffer + 512ull * i, found->second.data(), 512);
    }
    return 0;
  }
  int Write(uint32_t, uint32_t, const uint8_t*) override { return 41; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const auto heads = static_cast<uint16_t>(data[0] % 255 + 1);
  const auto sectorsPerTrack = static_cast<uint16_t>(data[1] % 63 + 1);
  FuzzDisk disk;
  for (size_t at = 3; at + 2 <= size;) {
    const uint32_t sector = (uint32_t{data[at]} | (uint32_t{data[at + 1]} << 8)) % kSectors;
    at += 2;
    const size_t n = size - at < 512 ? size - at : 512;
    std::vector<uint8_t>& s = disk.sectors[sector];
    s.assign(512, 0);
    std::memcpy(s.data(), data + at, n);
    at += n;
  }
  sorvane::bios::ImageDriveTable table({{&disk, {1024, heads, sectorsPerTrack}}});
  for (int drive = 3; drive <= 26; ++drive) {
    uint32_t serial = 0;
    std::string label;
    if (!sorvane::bios::QueryDosVolume(table, drive, &serial, &label)) break;
    if (label.size() > 12) __builtin_trap();
  }
  return 0;
}
