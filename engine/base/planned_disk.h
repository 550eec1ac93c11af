// A disk as a plan of writes would leave it, in memory: the device of a shadow of a real disk. Every write
// made to it becomes a step of its plan instead of reaching the disk, and every read sees the plan's steps
// laid over the real disk's sectors, so that the code that would make a change can run against it and
// leave behind exactly what it would write (write_plan.h), and the code that reads disks can read what the
// change would leave. Nothing reaches the real disk through it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/api/records.h"
#include "engine/base/platform.h"
#include "engine/base/write_plan.h"

class PlannedDisk final : public sorvane::SectorDevice {
 public:
  // Reads what the plan leaves alone from real, which must stay open while this lives.
  explicit PlannedDisk(const DiskInfo* real);

  uint32_t SectorCount() const override { return sectors_; }
  [[nodiscard]] int Read(uint32_t first, uint32_t count, uint8_t* buffer) override;
  [[nodiscard]] int Write(uint32_t first, uint32_t count, const uint8_t* buffer) override;
  bool TakeCopy(uint32_t from, uint32_t to, uint32_t count, bool tolerant) override;

  const WritePlan& Plan() const { return plan_; }

 private:
  // A run of sectors of the disk as planned: from the real disk (Step < 0, At its sector there) or from the
  // bytes of a planned write (its step, At the sector inside them).
  struct Run {
    uint32_t Count;
    int64_t Step;
    uint64_t At;
  };
  [[nodiscard]] bool Inside(uint64_t first, uint64_t count) const { return first + count <= sectors_; }
  // The runs that make [first, first + count) as planned so far, by their first sector.
  std::vector<std::pair<uint32_t, Run>> RunsOf(uint32_t first, uint32_t count) const;
  void Paint(uint32_t first, uint32_t count, const std::vector<std::pair<uint32_t, Run>>& runs);

  const DiskInfo* real_;
  uint32_t sectors_;
  WritePlan plan_;
  std::map<uint32_t, Run> runs_;  // sectors the plan writes; every other sector is the real disk's own
};

// A disk record whose sectors a device of its own gives (a PlannedDisk), with the geometry, number and name
// of the real disk it shadows. Its device is dropped when the scope ends; whoever lists its partitions
// frees that list first.
class ShadowDisk {
 public:
  ShadowDisk() = default;
  ~ShadowDisk() { Close(); }
  ShadowDisk(const ShadowDisk&) = delete;
  ShadowDisk& operator=(const ShadowDisk&) = delete;

  // The shadow of real over a new PlannedDisk. 0, or kNoMemory when no shadow slot is free.
  [[nodiscard]] int Open(const DiskInfo* real);
  void Close();
  DiskInfo* Disk() { return &disk_; }
  PlannedDisk* Device() const { return device_; }

 private:
  DiskInfo disk_{};
  PlannedDisk* device_ = nullptr;  // owned by the sector layer's slot
  bool open_ = false;
};
