/*
 * Captures a partition's sectors before a move and checks where those sectors lie on an image
 * afterwards. The constructor keeps every sector of stamped partitions, or only the used sectors
 * of a FAT volume (chosen by UsedSectors), and marks which kept sectors are boot-sector copies.
 * Matches compares each kept sector at its own index in a given place; IntactAt and Watermark
 * build on it, while Rebuild splices the two places at a chosen watermark.
 */
#include "tests/move/moved_data.h"

#include <algorithm>

#include "tests/support/disk_image.h"

namespace {

uint32_t Le16(const std::vector<uint8_t>& b, size_t at) { return b[at] | (b[at + 1] << 8); }

// The sectors of a FAT volume that hold something: everything before the data area, and the clusters
// whose FAT entry is neither free nor bad.
std::vector<uint32_t> UsedSectors(const std::vector<uint8_t>& volume) {
  const uint32_t bps = Le16(volume, 11), spc = volume[13], reserved = Le16(volume, 14), fats = volume[16];
  const uint32_t rootEntries = Le16(volume, 17), perFat = Le16(volume, 22);
  uint32_t total = Le16(volume, 19);
  // A 16-bit total of zero means the 32-bit total at byte 32 holds the count.
  if (total == 0) total = volume[32] | (volume[33] << 8) | (volume[34] << 16) | (static_cast<uint32_t>(volume[35]) << 24);
  // Converts volume sectors into 512-byte sectors, e.g. 2048 bytes per sector gives 4.
  const uint32_t factor = bps / 512;
  // Example: 512 root entries of 32 bytes at 512 bytes per sector take 32 sectors after the FATs.
  const uint32_t dataStart = reserved + fats * perFat + (rootEntries * 32 + bps - 1) / bps;
  const uint32_t clusters = (total - dataStart) / spc;
  const bool fat12 = clusters < 4085;
  std::vector<uint32_t> used;
  for (uint32_t s = 0; s < dataStart * factor; ++s) used.push_back(s);
  const size_t fat = size_t{reserved} * bps;
  for (uint32_t c = 2; c < clusters + 2; ++c) {
    uint32_t v;
    if (fat12) {
      // Entry c starts at byte c*3/2; odd entries take the word's high 12 bits, even ones its low
      // 12 bits (c=3 reads bytes 4-5 and shifts right by 4).
      uint32_t word = Le16(volume, fat + c * 3 / 2);
      v = (c & 1) != 0 ? word >> 4 : word & 0xFFF;
      // Widening reserved and bad values to 16 bits lets the single 0xFFF7 test below serve both
      // FAT widths.
      if (v >= 0xFF7) v |= 0xF000;
    } else {
      v = Le16(volume, fat + size_t{c} * 2);
    }
    if (v == 0 || v == 0xFFF7) continue;
    const uint32_t first = (dataStart + (c - 2) * spc) * factor;
    for (uint32_t s = 0; s < spc * factor; ++s) used.push_back(first + s);
  }
  return used;
}

bool SameSector(const uint8_t* a, const uint8_t* b, bool bootSector) {
  for (int i = 0; i < 512; ++i) {
    // Bytes 28-31 hold the hidden-sectors field, which a move rewrites.
    if (bootSector && i >= 28 && i < 32) continue;
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace

MovedData::MovedData(const std::string& image, uint32_t start, uint32_t n, bool fat) : n_(n) {
  bytes_ = ReadBytes(image, uint64_t{start} * 512, uint64_t{n} * 512);
  if (!fat) {
    sectors_.resize(n);
    bootLike_.resize(n);
    for (uint32_t i = 0; i < n; ++i) sectors_[i] = i;
    bootLike_[0] = true;
    return;
  }
  sectors_ = UsedSectors(bytes_);
  std::vector<uint8_t> kept;
  kept.reserve(sectors_.size() * 512);
  for (uint32_t s : sectors_) {
    kept.insert(kept.end(), bytes_.begin() + s * 512ll, bytes_.begin() + (s + 1) * 512ll);
    // Sector 0 always matches itself; any other sector equal to it, such as a Dual Boot file's
    // first sector, is treated likewise.
    bootLike_.push_back(SameSector(bytes_.data() + s * 512ll, bytes_.data(), true));
  }
  // From here bytes_ holds only the kept sectors, in sectors_ order.
  bytes_ = std::move(kept);
}

std::vector<bool> MovedData::Matches(const std::vector<uint8_t>& place) const {
  std::vector<bool> ok(sectors_.size());
  for (size_t i = 0; i < sectors_.size(); ++i) {
    ok[i] = SameSector(place.data() + uint64_t{sectors_[i]} * 512, bytes_.data() + i * 512, bootLike_[i]);
  }
  return ok;
}

bool MovedData::IntactAt(const std::string& image, uint32_t start) const {
  std::vector<bool> ok = Matches(ReadBytes(image, uint64_t{start} * 512, uint64_t{n_} * 512));
  return std::all_of(ok.begin(), ok.end(), [](bool b) { return b; });
}

std::optional<MovedData::Watermarks> MovedData::Watermark(const std::string& image, uint32_t oldStart,
                                                          uint32_t newStart) const {
  std::vector<bool> atOld = Matches(ReadBytes(image, uint64_t{oldStart} * 512, uint64_t{n_} * 512));
  std::vector<bool> atNew = Matches(ReadBytes(image, uint64_t{newStart} * 512, uint64_t{n_} * 512));
  // Seen from the sector the copy starts with, the data lie in the new place up to the watermark.
  const size_t m = sectors_.size();
  // A copy toward the start fills the new place from its low end first, so that place must match
  // up to the watermark.
  std::vector<bool> first = newStart < oldStart ? atNew : atOld;
  std::vector<bool> rest = newStart < oldStart ? atOld : atNew;
  size_t high = 0;
  while (high < m && first[high]) ++high;
  size_t low = m;
  while (low > 0 && rest[low - 1]) --low;
  if (low > high) return std::nullopt;
  // Index m stands for a full match and maps to n_.
  auto sector = [&](size_t i) { return i < m ? sectors_[i] : n_; };
  return Watermarks{sector(low), sector(high)};
}

void MovedData::Rebuild(const std::string& image, uint32_t oldStart, uint32_t newStart, uint32_t watermark,
                        const std::string& file) const {
  const bool newBelow = newStart < oldStart;
  // Sectors below the watermark come from the new place for a move toward the start, else from the
  // old place.
  std::vector<uint8_t> below = ReadBytes(image, uint64_t{newBelow ? newStart : oldStart} * 512, uint64_t{watermark} * 512);
  std::vector<uint8_t> above = ReadBytes(image, (uint64_t{newBelow ? oldStart : newStart} + watermark) * 512,
                                         uint64_t{n_ - watermark} * 512);
  below.insert(below.end(), above.begin(), above.end());
  MakeSparseImage(file, below.size());
  WriteBytes(file, 0, below);
}
