// Writes MBR and extended-boot-record sectors entry by entry, for tables that no partitioning tool would
// write (damaged chains, bad addresses), and tells tables apart by the sectors sfdisk reads of them.
// Test-only: it shares nothing with the engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/disk_image.h"

struct RawChs {
  uint32_t cylinder, head, sector;
};

struct RawEntry {
  uint8_t boot = 0;
  uint8_t type = 0;
  uint32_t relStart = 0;
  uint32_t count = 0;
  // Absolute first sector, for the addresses; the addresses can also be given outright.
  uint64_t absStart = 0;
  std::optional<RawChs> begin;
  std::optional<RawChs> end;
};

struct RawGeometry {
  uint32_t heads, sectors;
};

RawChs RawChsOf(uint64_t lba, RawGeometry g);
// An entry for the sectors [absStart, absStart + count), its start counted from base.
RawEntry RawPart(uint8_t type, uint64_t absStart, uint32_t count, uint64_t base = 0);
// sector (512 bytes) with its table area replaced by up to four entries; signature false leaves 0x55AA out.
std::vector<uint8_t> RawTableSector(std::vector<uint8_t> sector, const std::vector<RawEntry>& entries, RawGeometry g,
                                    bool signature = true);
// Writes the table sector at sector with up to four entries; signature false leaves 0x55AA out.
void WriteRawTable(const std::string& image, uint64_t sector, const std::vector<RawEntry>& entries, RawGeometry g,
                   bool signature = true);

// A digest of every sector sfdisk reads of the image's table: the MBR and the extended boot records each
// extended entry (types 0x05, 0x0F, 0x85) leads to, link by link. Images of one size and one digest list
// the same partitions.
std::string TableChainDigest(const std::string& image);

// sfdisk --dump of each distinct table once: an image whose table reads as one dumped before (same size,
// same TableChainDigest) gets that dump.
class SfdiskDumps {
 public:
  const std::vector<DumpEntry>& Of(const std::string& image);
  size_t runs() const { return dumps_.size(); }

 private:
  std::map<std::string, std::vector<DumpEntry>> dumps_;
};
