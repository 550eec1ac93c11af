#include "tests/support/raw_table.h"

#include "tests/support/disk_image.h"

RawChs RawChsOf(uint64_t lba, RawGeometry g) {
  uint64_t track = lba / g.sectors;
  RawChs c{static_cast<uint32_t>(track / g.heads), static_cast<uint32_t>(track % g.heads),
           static_cast<uint32_t>(lba % g.sectors + 1)};
  if (c.cylinder > 1023) c = {1023, g.heads - 1, g.sectors};
  return c;
}

RawEntry RawPart(uint8_t type, uint64_t absStart, uint32_t count, uint64_t base) {
  RawEntry e;
  e.type = type;
  e.absStart = absStart;
  e.relStart = static_cast<uint32_t>(absStart - base);
  e.count = count;
  return e;
}

namespace {
void PutChs(std::vector<uint8_t>& s, size_t off, RawChs c) {
  s[off] = static_cast<uint8_t>(c.head);
  s[off + 1] = static_cast<uint8_t>((c.sector & 0x3F) | ((c.cylinder >> 2) & 0xC0));
  s[off + 2] = static_cast<uint8_t>(c.cylinder & 0xFF);
}
void Put32(std::vector<uint8_t>& s, size_t off, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[off + i] = static_cast<uint8_t>(v >> (8 * i));
}
}  // namespace

std::vector<uint8_t> RawTableSector(std::vector<uint8_t> s, const std::vector<RawEntry>& entries, RawGeometry g,
                                    bool signature) {
  s.resize(512);
  for (size_t i = 446; i < 510; ++i) s[i] = 0;
  for (size_t i = 0; i < entries.size() && i < 4; ++i) {
    const RawEntry& e = entries[i];
    size_t off = 446 + 16 * i;
    s[off] = e.boot;
    PutChs(s, off + 1, e.begin ? *e.begin : RawChsOf(e.absStart, g));
    s[off + 4] = e.type;
    uint64_t last = e.absStart + (e.count > 0 ? e.count - 1 : 0);
    PutChs(s, off + 5, e.end ? *e.end : RawChsOf(last, g));
    Put32(s, off + 8, e.relStart);
    Put32(s, off + 12, e.count);
  }
  s[510] = signature ? 0x55 : 0;
  s[511] = signature ? 0xAA : 0;
  return s;
}

void WriteRawTable(const std::string& image, uint64_t sector, const std::vector<RawEntry>& entries, RawGeometry g,
                   bool signature) {
  WriteBytes(image, sector * 512, RawTableSector(ReadBytes(image, sector * 512, 512), entries, g, signature));
}
