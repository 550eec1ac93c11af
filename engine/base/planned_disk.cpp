/*
 * Implements a sector device that turns writes and copies into steps of a WritePlan and answers
 * reads from those steps laid over the real disk. The map runs_ keys each planned stretch by its
 * first sector. RunsOf splits a range into planned and real stretches, and Paint replaces a range
 * with new ones, so Write and TakeCopy add their step and then paint. ShadowDisk hands such a
 * device to a shadow slot of the sector layer, which owns it, and keeps a raw pointer until Close.
 */
#include "engine/base/planned_disk.h"

#include <cstring>

#include "engine/api/result_codes.h"
#include "engine/base/sector_access.h"
#include "engine/base/sector_bytes.h"

PlannedDisk::PlannedDisk(const DiskInfo* real) : real_(real) {
  const uint64_t sectors = DeviceSectors(real);
  // Sectors past 32 bits cannot be addressed, so the count is clamped.
  sectors_ = sectors > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(sectors);
}

std::vector<std::pair<uint32_t, PlannedDisk::Run>> PlannedDisk::RunsOf(uint32_t first, uint32_t count) const {
  std::vector<std::pair<uint32_t, Run>> runs;
  const uint64_t end = uint64_t{first} + count;
  uint64_t at = first;
  // upper_bound then one step back finds the last run starting at or before first, which may still
  // cover it.
  auto it = runs_.upper_bound(first);
  if (it != runs_.begin()) --it;
  for (; at < end;) {
    // A planned run that reaches at, or the real disk's own sectors up to the next planned run.
    while (it != runs_.end() && uint64_t{it->first} + it->second.Count <= at) ++it;
    // A gap before the next planned run reads the real disk at the same sector. With a run at 10
    // of 5 sectors, RunsOf(8, 10) gives real 8..9, planned 10..14, real 15..17.
    if (it == runs_.end() || it->first > at) {
      const uint64_t stop = it == runs_.end() ? end : std::min<uint64_t>(end, it->first);
      runs.push_back({static_cast<uint32_t>(at), Run{static_cast<uint32_t>(stop - at), -1, at}});
      at = stop;
      continue;
    }
    // Starting inside a run moves At by as many sectors as were skipped.
    const uint64_t skip = at - it->first;
    const uint64_t stop = std::min<uint64_t>(end, uint64_t{it->first} + it->second.Count);
    runs.push_back({static_cast<uint32_t>(at), Run{static_cast<uint32_t>(stop - at), it->second.Step, it->second.At + skip}});
    at = stop;
  }
  return runs;
}

void PlannedDisk::Paint(uint32_t first, uint32_t count, const std::vector<std::pair<uint32_t, Run>>& runs) {
  const uint64_t end = uint64_t{first} + count;
  // Cut the planned runs that reach over either edge, then drop everything inside.
  auto cut = [this](uint64_t at) {
    // The key is clamped because at may be 2^32 when a range ends at the disk's last addressable
    // sector.
    auto it = runs_.upper_bound(static_cast<uint32_t>(std::min<uint64_t>(at, 0xFFFFFFFFu)));
    if (it == runs_.begin()) return;
    --it;
    const uint64_t runEnd = uint64_t{it->first} + it->second.Count;
    // Only a run that starts before at and ends past it is split: a run at 10 of 5 cut at 12
    // becomes 10 of 2 and 12 of 3 with At advanced by 2.
    if (it->first >= at || runEnd <= at) return;
    const uint32_t head = static_cast<uint32_t>(at - it->first);
    Run tail = it->second;
    tail.Count -= head;
    tail.At += head;
    it->second.Count = head;
    runs_.emplace(static_cast<uint32_t>(at), tail);
  };
  cut(first);
  // An end past 32 bits has no run beyond it to cut, and the erase then runs to the map's end.
  if (end <= 0xFFFFFFFFull) cut(end);
  runs_.erase(runs_.lower_bound(first), end > 0xFFFFFFFFull ? runs_.end() : runs_.lower_bound(static_cast<uint32_t>(end)));
  for (const auto& [at, run] : runs) {
    // A sector that reads as the real disk's own at its own place is no planned run.
    if (run.Step < 0 && run.At == at) continue;
    runs_.emplace(at, run);
  }
}

int PlannedDisk::Read(uint32_t first, uint32_t count, uint8_t* buffer) {
  if (!Inside(first, count)) return kSectorNotFound;
  for (const auto& [at, run] : RunsOf(first, count)) {
    // The offset is taken in 64 bits so that a long request cannot wrap the byte count.
    uint8_t* out = buffer + uint64_t{at - first} * kSectorBytes;
    if (run.Step < 0) {
      if (int rc = ReadDiskSectors(real_, static_cast<uint32_t>(run.At), out, run.Count)) return rc;
    } else {
      // run.At counts sectors inside the bytes that write step kept.
      const std::vector<uint8_t>& bytes = *plan_.Steps()[static_cast<size_t>(run.Step)].Bytes;
      std::memcpy(out, bytes.data() + run.At * kSectorBytes, uint64_t{run.Count} * kSectorBytes);
    }
  }
  return kOk;
}

int PlannedDisk::Write(uint32_t first, uint32_t count, const uint8_t* buffer) {
  if (!Inside(first, count)) return kSectorNotFound;
  if (count == 0) return kOk;
  PlannedStep step;
  step.What = PlannedStep::Kind::Write;
  step.First = first;
  step.Count = count;
  step.Bytes = std::make_shared<const std::vector<uint8_t>>(buffer, buffer + uint64_t{count} * kSectorBytes);
  // The index is read before Add; Read later finds this step's bytes at Steps()[index].
  const int64_t index = static_cast<int64_t>(plan_.Steps().size());
  plan_.Add(std::move(step));
  Paint(first, count, {{first, Run{count, index, 0}}});
  return kOk;
}

bool PlannedDisk::TakeCopy(uint32_t from, uint32_t to, uint32_t count, bool tolerant) {
  // Out of the disk: the caller's own transfer answers the error a disk gives.
  if (!Inside(from, count) || !Inside(to, count)) return false;
  if (count == 0) return true;
  PlannedStep step;
  step.What = PlannedStep::Kind::Copy;
  step.First = to;
  step.Count = count;
  step.From = from;
  step.Tolerant = tolerant;
  plan_.Add(std::move(step));
  // The destination reads as the source read before the copy: every source sector is taken as it stood.
  std::vector<std::pair<uint32_t, Run>> runs = RunsOf(from, count);
  for (auto& [at, run] : runs) at = at - from + to;
  Paint(to, count, runs);
  return true;
}

int ShadowDisk::Open(const DiskInfo* real) {
  Close();
  // The raw pointer is kept before the unique_ptr moves into the slot, which then owns the device.
  auto device = std::make_unique<PlannedDisk>(real);
  PlannedDisk* planned = device.get();
  disk_ = DiskInfo{};
  if (int rc = OpenShadowDevice(real, std::move(device), &disk_)) return rc;
  device_ = planned;
  open_ = true;
  return kOk;
}

void ShadowDisk::Close() {
  // A second Close, or the destructor after Close, does nothing.
  if (!open_) return;
  CloseShadowDevice(&disk_);
  disk_ = DiskInfo{};
  device_ = nullptr;
  open_ = false;
}
