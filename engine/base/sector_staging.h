// Holding the writes to one partition in memory instead of on the disk, while a change that must not show
// on the disk before its marked window works out what it will write.
//
// While a staging is active, every write through a partition handle (kvLogWrite, kvFatWrite) of a handle on
// its partition lands in memory, and every read through such a handle sees those sectors as last written.
// Writes that must reach the disk at once (data copied into sectors that nothing uses yet) go through
// kvFatWriteThrough. Once frozen, it holds no more writes (they reach the disk, and a held sector they
// cover is let go), while reads still see what it holds. Table writes (WriteDiskSectors) are never held.
// Only one staging is active at a time.
#pragma once

#include <array>
#include <cstdint>
#include <map>

#include "engine/api/records.h"
#include "engine/base/sector_bytes.h"

class SectorStaging {
 public:
  using Sector = SectorBytes;

  // Starts holding the writes to p's sectors.
  explicit SectorStaging(const pi* p);
  ~SectorStaging();
  SectorStaging(const SectorStaging&) = delete;
  SectorStaging& operator=(const SectorStaging&) = delete;

  // The sectors written meanwhile, by partition-relative sector, each as last written.
  const std::map<uint32_t, Sector>& Held() const { return held_; }
  // Ends the staging early: later writes go to the disk again, and reads see the disk. The held sectors
  // stay readable here.
  void Stop();
  // Later writes go to the disk; reads still see the held sectors.
  void Freeze() { frozen_ = true; }

  // For the sector layer: a transfer of disk sectors [first, first + count), absolute on disk, of a handle
  // on partition p. Each answers whether the staging took part.
  static bool TakeWrite(const pi* p, uint32_t first, uint32_t count, const void* buffer);
  static void OverlayRead(const pi* p, uint32_t first, uint32_t count, void* buffer);
  static void Forget(const pi* p, uint32_t first, uint32_t count);
  // Whether a staging is active on p.
  static bool Engaged(const pi* p);

 private:
  bool Covers(const pi* p) const;

  const DiskInfo* disk_;
  uint32_t start_;
  bool active_ = true;
  bool frozen_ = false;
  std::map<uint32_t, Sector> held_;
};
