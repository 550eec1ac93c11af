// What each sector of a volume being built holds, and first-fit allocation over it.
#pragma once

#include <cstdint>
#include <vector>

namespace sorvane::hpfs_builder {

enum class Use : uint8_t { Free, System, DirBand, Fnode, Dirblk, Data, Anode, EaData, EaAnode, Bad };

class SectorMap {
 public:
  explicit SectorMap(uint32_t sectors) : use_(sectors, Use::Free) {}
  uint32_t size() const { return static_cast<uint32_t>(use_.size()); }
  Use at(uint32_t sector) const { return use_.at(sector); }
  // Marks [first, first + count) as `use`; throws when a sector is taken already or past the end.
  void Take(uint32_t first, uint32_t count, Use use);
  // The first run of `count` free sectors that starts at or after `from` on a multiple of `align`,
  // wrapping to the start once; throws when there is none.
  uint32_t Find(uint32_t count, uint32_t from, uint32_t align = 1) const;
  uint32_t Alloc(uint32_t count, Use use, uint32_t from, uint32_t align = 1) {
    uint32_t first = Find(count, from, align);
    Take(first, count, use);
    return first;
  }
  uint32_t Count(Use use) const;

 private:
  bool FindFrom(uint64_t from, uint64_t end, uint32_t count, uint32_t align, uint32_t* found) const;
  std::vector<Use> use_;
};

}  // namespace sorvane::hpfs_builder
