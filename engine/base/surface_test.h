// The surface test: before the engine puts data on sectors a volume did not use, it reads each of them
// once and lists those that cannot be read. It only reads.
#pragma once

#include <cstdint>

#include "engine/api/records.h"

// A chain of blocks of bad sector numbers (partition-relative), in the order found. Each block holds 511
// numbers; the entries after the last one used are 0, so a reader stops at the first 0.
struct BadSectorList {
  BadSectorList* Next;
  uint32_t Sectors[511];
};
constexpr uint32_t kBadSectorsPerBlock = 511;

// Sectors read per request; a request that fails is retested sector by sector. Large requests keep the
// test cheap; tests make them small to see the retesting.
constexpr uint32_t kSurfaceTestPiece = 2048;
uint32_t SurfaceTestPiece();
// 0 restores kSurfaceTestPiece.
void SetSurfaceTestPiece(uint32_t sectors);

// Tests count sectors from first through partition handle handle. *list receives the first block as soon
// as the test starts and stays the caller's whatever the answer (FreeBadSectorList). The progress phase
// runs over low .. high; flags bit 0 allows Cancel in its reports.
// 0, 2010 (sector 0 is bad), 3, 6, 21, 40, 41, 44, 53, 56 (the read status that ended it), or 7 (cancelled).
[[nodiscard]] int TestSectors(int handle, uint32_t first, uint32_t count, BadSectorList** list, uint8_t phase,
                              uint32_t low,
                uint32_t high, uint32_t flags);

// The test of one range into the list whose last block is *last and whose next free entry is *next
// (1-based; 0 when the list is still to be initialised). buffer holds SurfaceTestPiece() sectors.
[[nodiscard]] int TestRange(int handle, uint8_t* buffer, uint32_t first, uint32_t count, BadSectorList** last,
                            uint32_t* next,
              uint32_t flags);

// Appends sector to the list: kNoBadSector empties the last block; sector 0 answers 2010; a full block
// gets a new one linked after it. 0, 2010 or 3.
constexpr uint32_t kNoBadSector = 0xFFFFFFFFu;
[[nodiscard]] int AppendBadSector(uint32_t sector, BadSectorList** last, uint32_t* next);

// Reports done of total through the current progress phase, with "values changed" added to flags.
[[nodiscard]] int TestPercent(uint32_t done, uint32_t total, uint32_t flags);

// Frees every block of the list and nulls the pointer.
void FreeBadSectorList(BadSectorList** list);

// A list held by a scope: its blocks go back on every way out.
class OwnedBadSectorList {
 public:
  OwnedBadSectorList() = default;
  ~OwnedBadSectorList() { FreeBadSectorList(&list_); }
  OwnedBadSectorList(const OwnedBadSectorList&) = delete;
  OwnedBadSectorList& operator=(const OwnedBadSectorList&) = delete;

  // Where TestSectors puts a new list; the one held before goes back first.
  BadSectorList** Fresh() {
    FreeBadSectorList(&list_);
    return &list_;
  }
  const BadSectorList* get() const { return list_; }

 private:
  BadSectorList* list_ = nullptr;
};

// Calls visit(sector) for every listed sector in order.
template <class Visit>
void ForEachBadSector(const BadSectorList* list, Visit visit) {
  for (const BadSectorList* block = list; block != nullptr; block = block->Next) {
    for (uint32_t i = 0; i < kBadSectorsPerBlock && block->Sectors[i] != 0; ++i) visit(block->Sectors[i]);
  }
}
