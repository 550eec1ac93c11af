// Writes MBR and extended-boot-record sectors entry by entry, for tables that no partitioning tool would
// write (damaged chains, bad addresses). Test-only: it shares nothing with the engine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
