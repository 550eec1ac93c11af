// One run of the FAT-aware copy (fat_move.h): the state its steps share. The bad-sector steps live in
// fat_move_bad_sectors.cpp, the copy in fat_move.cpp.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/api/records.h"
#include "engine/base/heap_block.h"
#include "engine/fat/fat_params.h"
#include "engine/move/partition_movers.h"

class FatMoveRun {
 public:
  FatMoveRun(int hDst, pi* dst, int hSrc, pi* src, MoveState* state, MoveRecord* record);
  ~FatMoveRun();
  FatMoveRun(const FatMoveRun&) = delete;
  FatMoveRun& operator=(const FatMoveRun&) = delete;

  [[nodiscard]] int Run();
  // The steps before the copy (the surface test, the bad sectors, the emptying of the clusters that will
  // lie on them); Run takes them again, and finds nothing left to empty. mayEmpty, when given, is asked
  // before the emptying's first write, with the FAT as it stands then; false refuses it (2008).
  using EmptyingCheck = std::function<bool(const FatParms&)>;
  [[nodiscard]] int Prepare(EmptyingCheck mayEmpty = {});

 private:
  // A list of sector numbers (absolute disk sectors of 512 bytes) on the engine heap.
  struct SectorList {
    HeapBlock<uint32_t> sectors;
    uint32_t count = 0;
  };

  [[nodiscard]] int Analyse();

  // fat_move_bad_sectors.cpp
  [[nodiscard]] int SurfaceTestDestination();
  [[nodiscard]] int ListOldBadSectors();
  bool AnyBadBelow(uint32_t end) const;
  bool RecordOnBadSector() const;
  [[nodiscard]] int CollectBadTargets();
  [[nodiscard]] int VacateBadTargets();
  void RollBack();

  // fat_move.cpp
  [[nodiscard]] int ReadMovedFat();
  [[nodiscard]] int CopyVolume();
  [[nodiscard]] int CopyReservedSectors();
  [[nodiscard]] int CopyFats();
  [[nodiscard]] int CopyRootDirectory();
  [[nodiscard]] int CopyClustersUpward();
  [[nodiscard]] int CopyClustersDownward();
  [[nodiscard]] int CopyRange(uint32_t first, uint32_t count, const uint8_t* fromMemory);
  [[nodiscard]] int CopyPiece(uint32_t first, uint32_t count, const uint8_t* fromMemory);
  [[nodiscard]] int NotePiece(uint32_t first, uint32_t count);
  bool TouchesOldPlace(uint32_t first, uint32_t count) const;
  void ReportClusters(uint32_t done);
  bool IsUsed(uint32_t cluster) const;

  int hDst_, hSrc_;
  pi* dst_;
  pi* src_;
  MoveState* state_;
  MoveRecord* record_;

  FatParms parms_{};  // the source volume; its FAT is the one FAT of the run
  uint32_t factor_ = 1;     // disk sectors per file-system sector
  uint64_t newStart_ = 0, oldStart_ = 0;
  uint64_t sects_ = 0;      // the partition's size before the move, in disk sectors
  uint64_t distance_ = 0;   // in disk sectors
  bool towardEnd_ = false, overlapping_ = false;

  SectorList oldBad_, newBad_;
  HeapBlock<uint16_t> targets_;  // clusters that will lie on a bad sector, ascending, each once
  uint32_t targetCount_ = 0;
  HeapBlock<uint16_t> marked_;   // the targets this run marked bad in the source FAT
  uint32_t markedCount_ = 0;
  bool vacateRan_ = false;
  EmptyingCheck mayEmpty_;

  HeapBlock<uint8_t> buffer_;    // one piece of the copy
  uint32_t pieceSects_ = 0;      // file-system sectors of a piece
  uint32_t runClusters_ = 0;     // clusters of a run
  HeapBlock<uint8_t> movedFat_;  // one FAT copy of the moved volume
  int lostCode_ = 0;             // the first sector lost past the point of no return
};
