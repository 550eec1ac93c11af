/*
 * Builds partition table sectors byte by byte and tells tables apart by the sectors sfdisk reads.
 * RawTableSector fills the four 16-byte entries from byte 446 and the signature. WriteRawTable
 * reads the existing sector first, so the rest of it stays as it was. TableChainDigest hashes the
 * MBR and each extended boot record reached from it, and SfdiskDumps uses image size plus that
 * digest as a cache key, so one sfdisk run serves every image whose chain reads the same.
 */
#include "tests/support/raw_table.h"

#include <set>

#include "tests/support/disk_image.h"
#include "tests/support/sha256.h"

// With 16 heads and 63 sectors, LBA 2016 is track 32, giving cylinder 2, head 0, sector 1. A
// cylinder above 1023 does not fit the encoding, so the address becomes the largest one: 1023,
// heads-1, sectors.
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
  // The sector keeps its low 6 bits, and bits 8 and 9 of the cylinder fill the top two bits of the
  // same byte: cylinder 1023 gives 0xC0 | sector here and 0xFF next.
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
  // The whole entry area is zeroed first, so slots without an entry stay empty; entries after the
  // fourth are ignored.
  for (size_t i = 446; i < 510; ++i) s[i] = 0;
  for (size_t i = 0; i < entries.size() && i < 4; ++i) {
    const RawEntry& e = entries[i];
    size_t off = 446 + 16 * i;
    s[off] = e.boot;
    PutChs(s, off + 1, e.begin ? *e.begin : RawChsOf(e.absStart, g));
    s[off + 4] = e.type;
    // The end address is that of the last sector, start + count - 1; a zero count uses the start
    // itself.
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

namespace {

bool IsExtendedType(uint8_t type) { return type == 0x05 || type == 0x0F || type == 0x85; }

uint32_t Le32(const std::vector<uint8_t>& s, size_t off) {
  return s[off] | (s[off + 1] << 8) | (s[off + 2] << 16) | (static_cast<uint32_t>(s[off + 3]) << 24);
}

}  // namespace

std::string TableChainDigest(const std::string& image) {
  const uint64_t sectors = FileSize(image) / 512;
  Sha256 digest;
  std::set<uint64_t> read;
  // Each sector read, then the extended boot records its extended entries lead to.
  auto take = [&](uint64_t sector) -> std::vector<uint8_t> {
    // An empty result ends the walk: past the image end, a sector already read (so a looping chain
    // stops), or more than 256 reads.
    if (sector >= sectors || !read.insert(sector).second || read.size() > 256) return {};
    std::vector<uint8_t> s = ReadBytes(image, sector * 512, 512);
    // The sector number is hashed with the bytes, so equal sectors at different places give
    // different digests.
    digest.Update(std::to_string(sector) + ":");
    digest.Update(s.data(), s.size());
    return s;
  };
  const std::vector<uint8_t> mbr = take(0);
  if (mbr.empty()) return digest.HexDigest();
  for (size_t slot = 0; slot < 4; ++slot) {
    const size_t e = 446 + 16 * slot;
    if (!IsExtendedType(mbr[e + 4])) continue;
    // Every link's start in an extended boot record counts from this extended start in the MBR,
    // not from the record itself.
    const uint64_t extStart = Le32(mbr, e + 8);
    for (std::vector<uint8_t> ebr = take(extStart); !ebr.empty();) {
      std::vector<uint8_t> next;
      // Only the first extended-type entry of each record is followed.
      for (size_t link = 0; link < 4 && next.empty(); ++link) {
        const size_t l = 446 + 16 * link;
        if (IsExtendedType(ebr[l + 4])) next = take(extStart + Le32(ebr, l + 8));
      }
      ebr = std::move(next);
    }
  }
  return digest.HexDigest();
}

const std::vector<DumpEntry>& SfdiskDumps::Of(const std::string& image) {
  // sfdisk runs only the first time a key is missing; later images with the same key get the
  // stored dump.
  const std::string key = std::to_string(FileSize(image)) + " " + TableChainDigest(image);
  auto found = dumps_.find(key);
  if (found == dumps_.end()) found = dumps_.emplace(key, SfdiskDump(image)).first;
  return found->second;
}
