// Changes to one chosen field of a built HPFS volume in its image, for tests that damage a good volume:
// fields by sector and offset, and the band bitmaps' bit of a sector.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/hpfs/hpfs_fixtures.h"

class VolumeEditor {
 public:
  explicit VolumeEditor(const HpfsDisk& disk) : disk_(disk) {}
  const sorvane::hpfs_builder::VolumeLayout& layout() const { return disk_.built.layout; }
  const sorvane::hpfs_builder::NodeLayout& node(const std::string& path) const;

  uint8_t Get8(uint32_t lsn, uint32_t offset) const;
  uint16_t Get16(uint32_t lsn, uint32_t offset) const;
  uint32_t Get32(uint32_t lsn, uint32_t offset) const;
  void Put8(uint32_t lsn, uint32_t offset, uint8_t value) const;
  void Put16(uint32_t lsn, uint32_t offset, uint16_t value) const;
  void Put32(uint32_t lsn, uint32_t offset, uint32_t value) const;

  // Where band's bitmap block lies now, as the bitmap list names it.
  uint32_t BandBitmap(uint32_t band) const;
  // The band bitmaps' bit of a sector (set = free).
  bool IsFree(uint32_t lsn) const;
  void SetFree(uint32_t lsn, bool free) const;
  // The first run of count free sectors at or after from, starting on a multiple of align.
  uint32_t FindFree(uint32_t count, uint32_t from = 20, uint32_t align = 1) const;
  // The directory-band bitmap's bit of dirblk i.
  void SetBandDirblkFree(uint32_t i, bool free) const;
  bool BandDirblkFree(uint32_t i) const;

  // Offsets of the entries of the dirblk at lsn, in order, the end entry last.
  std::vector<uint32_t> Entries(uint32_t dirblk) const;

 private:
  uint64_t At(uint32_t lsn, uint32_t offset) const { return (uint64_t{disk_.start} + lsn) * 512 + offset; }
  const HpfsDisk& disk_;
};
