// What a moved partition must hold, sector by sector, wherever it is: for stamped sectors every sector, for
// a FAT volume the sectors the move copies (reserved sectors, FATs, root directory, clusters in use). The
// hidden-sectors field of the boot sector and of its copies in the Dual Boot files is not compared.
// Finds where the data lie on an image: intact at one place, or split at a watermark between the old and
// the new place, as an interrupted copy leaves them. Test-only: reads the images directly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class MovedData {
 public:
  // The n sectors of the partition at start of the image before the move. fat: the partition holds a FAT
  // volume, else stamped sectors.
  MovedData(const std::string& image, uint32_t start, uint32_t n, bool fat);

  // The sectors hold the data at start (the hidden-sectors field of sector 0 is not compared).
  bool IntactAt(const std::string& image, uint32_t start) const;

  // Where an interrupted copy from oldStart to newStart left the data: copying toward the disk's start
  // goes upward, so the data must lie in the new place below the watermark and in the old place from it
  // on; toward the end the other way round. Answers the lowest and the highest watermark (a sector
  // index; 0 and size() included) that explain the image, or nothing when none does. (Sectors that hold
  // zeros may match in both places, so more than one watermark can fit.)
  struct Watermarks {
    uint32_t lowest, highest;
  };
  std::optional<Watermarks> Watermark(const std::string& image, uint32_t oldStart, uint32_t newStart) const;

  // The partition as it can be rebuilt: sectors below the watermark from the one place, the others from
  // the other, written into a file of its own.
  void Rebuild(const std::string& image, uint32_t oldStart, uint32_t newStart, uint32_t watermark,
               const std::string& file) const;

  uint32_t size() const { return n_; }

 private:
  std::vector<bool> Matches(const std::vector<uint8_t>& place) const;

  uint32_t n_;
  std::vector<uint32_t> sectors_;  // indexes that carry data, ascending
  std::vector<bool> bootLike_;     // copies of the boot sector (the Dual Boot files): hidden field not compared
  std::vector<uint8_t> bytes_;     // their bytes, 512 per sector, in the same order
};
