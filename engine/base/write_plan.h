// What a change will write, worked out whole before it writes anything, so that the disk it leaves can be
// read and judged first: the writes in order, each a run of sectors with its bytes or a copy of sectors
// from elsewhere on the disk. A PlannedDisk (planned_disk.h) gathers the steps from the code that would
// write them; CarryOutPlan then writes exactly those steps.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/api/records.h"

struct PlannedStep {
  enum class Kind : uint8_t { Write, Copy };
  Kind What = Kind::Write;
  uint32_t First = 0;  // the sectors written (absolute)
  uint32_t Count = 0;
  uint32_t From = 0;   // a copy: where its sectors are read
  // A copy past a move's point of no return: a sector that cannot be read is written as zeros, one that
  // cannot be written is passed over (they lie in clusters that hold nothing).
  bool Tolerant = false;
  std::shared_ptr<const std::vector<uint8_t>> Bytes;  // a write: Count sectors
};

class WritePlan {
 public:
  void Add(PlannedStep step) { steps_.push_back(std::move(step)); }
  const std::vector<PlannedStep>& Steps() const { return steps_; }
  bool Empty() const { return steps_.empty(); }
  // The same steps with the same bytes: what was judged is what would be written.
  bool SameAs(const WritePlan& other) const;

 private:
  std::vector<PlannedStep> steps_;
};

// Writes the plan's steps to disk in order, each on stable storage before the next begins. 0, or the code
// of the step that failed (*done: the steps before it, which are on the disk).
[[nodiscard]] int CarryOutPlan(const DiskInfo* disk, const WritePlan& plan, size_t* done);
