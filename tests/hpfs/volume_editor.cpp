/*
 * Reads and writes little-endian fields of a built HPFS volume directly in its image file, placing
 * each byte at the partition's start plus a sector and an offset. The free-space calls find the
 * band bitmaps through the superblock's bitmap-list pointer on every call, so they follow a bitmap
 * block that an edit has moved. The directory-band bitmap is instead taken from the layout the
 * builder recorded.
 */
#include "tests/hpfs/volume_editor.h"

#include <stdexcept>
#include <string>

#include "tests/support/disk_image.h"

// Throws rather than answering a default, so a test that names a path the builder never laid out
// fails at once.
const sorvane::hpfs_builder::NodeLayout& VolumeEditor::node(const std::string& path) const {
  auto found = layout().nodes.find(path);
  if (found == layout().nodes.end()) throw std::runtime_error("no node " + path);
  return found->second;
}

uint8_t VolumeEditor::Get8(uint32_t lsn, uint32_t offset) const { return ReadBytes(disk_.image, At(lsn, offset), 1)[0]; }

// Assembles the bytes little-endian: the bytes 0x34, 0x12 give 0x1234.
uint16_t VolumeEditor::Get16(uint32_t lsn, uint32_t offset) const {
  const std::vector<uint8_t> b = ReadBytes(disk_.image, At(lsn, offset), 2);
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

// The top byte is widened to 32 bits before its shift, so a value of 0x80 or more does not shift
// into an int's sign bit.
uint32_t VolumeEditor::Get32(uint32_t lsn, uint32_t offset) const {
  const std::vector<uint8_t> b = ReadBytes(disk_.image, At(lsn, offset), 4);
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

void VolumeEditor::Put8(uint32_t lsn, uint32_t offset, uint8_t value) const {
  WriteBytes(disk_.image, At(lsn, offset), {value});
}

void VolumeEditor::Put16(uint32_t lsn, uint32_t offset, uint16_t value) const {
  WriteBytes(disk_.image, At(lsn, offset), {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)});
}

void VolumeEditor::Put32(uint32_t lsn, uint32_t offset, uint32_t value) const {
  WriteBytes(disk_.image, At(lsn, offset),
             {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
              static_cast<uint8_t>(value >> 24)});
}

// A band's bitmap block as the bitmap list names it now (a change may have moved it).
uint32_t VolumeEditor::BandBitmap(uint32_t band) const {
  if (band >= layout().bandBitmaps.size()) throw std::runtime_error("no band " + std::to_string(band));
  // The builder puts the superblock at sector 16, and its field at 0x18 holds the bitmap list's
  // first sector. Each list sector holds 128 four-byte entries, so band 130 reads entry 2 of list
  // sector 1. The bounds check uses the builder's band count, not the list.
  return Get32(Get32(16, 0x18) + band / 128, 4 * (band % 128));
}

bool VolumeEditor::IsFree(uint32_t lsn) const {
  // A band spans 16,384 sectors, one bit per sector with the low bit first. Sector 16,400 is bit
  // 16 of band 1's block, which is byte 2, bit 0.
  const uint32_t block = BandBitmap(lsn / 16384);
  const uint32_t bit = lsn % 16384;
  return (Get8(block, bit / 8) >> (bit % 8)) & 1;
}

void VolumeEditor::SetFree(uint32_t lsn, bool free) const {
  const uint32_t block = BandBitmap(lsn / 16384);
  const uint32_t bit = lsn % 16384;
  const uint8_t byte = Get8(block, bit / 8);
  const uint8_t mask = static_cast<uint8_t>(1u << (bit % 8));
  Put8(block, bit / 8, free ? byte | mask : byte & ~mask);
}

uint32_t VolumeEditor::FindFree(uint32_t count, uint32_t from, uint32_t align) const {
  // Candidate starts are rounded up to align, so from 21 with align 4 tries 24, 28 and so on. The
  // search stops once a run would pass the volume's sector count, and then the call throws.
  for (uint32_t lsn = (from + align - 1) / align * align; lsn + count <= disk_.sectors; lsn += align) {
    bool all = true;
    for (uint32_t i = 0; i < count && all; ++i) all = IsFree(lsn + i);
    if (all) return lsn;
  }
  throw std::runtime_error("no free run");
}

void VolumeEditor::SetBandDirblkFree(uint32_t i, bool free) const {
  const uint8_t byte = Get8(layout().dirBandBitmap, i / 8);
  const uint8_t mask = static_cast<uint8_t>(1u << (i % 8));
  Put8(layout().dirBandBitmap, i / 8, free ? byte | mask : byte & ~mask);
}

bool VolumeEditor::BandDirblkFree(uint32_t i) const { return (Get8(layout().dirBandBitmap, i / 8) >> (i % 8)) & 1; }

std::vector<uint32_t> VolumeEditor::Entries(uint32_t dirblk) const {
  std::vector<uint32_t> offsets;
  // Entries start at 0x14 in a 2048-byte block, and each gives its length in its first two bytes.
  // The entry whose byte at +2 has bit 0x08 set is recorded and ends the walk. A zero length also
  // ends it, so a broken length cannot keep the offset in place.
  for (uint32_t at = 0x14; at < 2048;) {
    offsets.push_back(at);
    if (Get8(dirblk, at + 2) & 0x08) break;
    const uint16_t length = Get16(dirblk, at);
    if (length == 0) break;
    at += length;
  }
  return offsets;
}
