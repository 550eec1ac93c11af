// What the steps of FatVacate share: the volume, the range, the FAT as the disk holds it, and one batch of
// cluster moves.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/base/heap_block.h"
#include "engine/fat/fat_params.h"
#include "engine/fat/fat_update.h"

struct VacateRun {
  int Handle;
  FatParms* Parms;
  uint32_t First, Last;
  FatOnDisk Disk;
  HeapBlock<uint16_t> Pred;  // chain moves: the cluster whose entry links to cluster c, 0 when none

  bool InRange(uint32_t c) const { return c >= First && c <= Last; }
  // Writes what changed in the in-memory FAT; logs a failure as UpdateFat's.
  [[nodiscard]] int Flush();
};

// One batch of moves, performed in the order that keeps the volume whole after every write.
class MoveBatch {
 public:
  enum class Kind { StartClusters, ChainClusters };
  MoveBatch(VacateRun& run, Kind kind) : run_(run), kind_(kind) {}

  // Takes the data buffer: as many clusters as the batch bytes allow, at least one. 0 or 3.
  [[nodiscard]] int Init();
  bool Full() const { return moves_.size() >= capacity_; }
  bool IsEmpty() const { return moves_.empty(); }
  // A start-cluster move names the directory entry that points at old: the sector that holds it and its
  // index there, and whether it names a directory.
  void AddStart(uint16_t oldCluster, uint16_t newCluster, uint32_t sector, uint16_t index, bool directory);
  void AddChain(uint16_t oldCluster, uint16_t newCluster);
  // Performs the batch and empties it.
  [[nodiscard]] int Empty();

 private:
  struct Move {
    uint16_t Old, New;
    uint32_t Sector;  // start moves: the directory sector of the entry
    uint16_t Index;
    bool Directory;
    bool LinkedInBatch;  // chain moves: another new cluster of the batch links to New
  };
  [[nodiscard]] int TransferData(bool write);
  void RedirectEntries();
  [[nodiscard]] int LinkNew();
  [[nodiscard]] int SwitchEntries();
  [[nodiscard]] int SwitchLinks();
  [[nodiscard]] int FixMovedParents();
  [[nodiscard]] int FreeOld();
  int BatchIndexOfOld(uint16_t cluster) const;

  VacateRun& run_;
  Kind kind_;
  uint32_t capacity_ = 0;
  HeapBlock<uint8_t> data_;
  HeapBlock<uint8_t> sector_;
  std::vector<Move> moves_;
};

// Makes every subdirectory of the directory whose first cluster is dir (0: the root) name itself in its "."
// entry and dir in its ".." entry, writing only the sectors that change. 0 or a code.
[[nodiscard]] int FixDotEntries(VacateRun& run, uint16_t dir);

// FAT12 only: when the 12 bits of entry c straddle two sectors, the modulus under which a new link keeps the
// bits that lie in one of them (so that changing the link writes a single sector); 0 otherwise.
uint32_t StraddleModulus(const FatParms& parms, uint32_t c);
// A free cluster outside first .. last that is congruent to residue, marked reserved. 0, or 4 with 0.
[[nodiscard]] int FindEmptyEntryCongruent(FatParms* parms, uint32_t first, uint32_t last, uint32_t modulus,
                                          uint32_t residue,
                            uint16_t* cluster);
