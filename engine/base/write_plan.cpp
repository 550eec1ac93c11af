/*
 * Carries out a WritePlan and compares two plans. CarryOutPlan walks the steps in order, handing
 * each write step's bytes to WriteDiskSectors and each copy step to CarryOutCopy. It stops at the
 * first failing step, with *done counting the steps already finished. SameAs compares two plans
 * step by step with SameStep, bytes included.
 */
#include "engine/base/write_plan.h"

#include <algorithm>
#include <cstring>

#include "engine/api/result_codes.h"
#include "engine/base/diagnostics.h"
#include "engine/base/heap_block.h"
#include "engine/base/retry_io.h"
#include "engine/base/sector_access.h"
#include "engine/base/sector_bytes.h"

namespace {

// 4 MiB a transfer: every write waits for the disk.
constexpr uint64_t kMostCopySects = 8192;

// Write steps match only when both carry bytes and those bytes are equal, so two write steps
// without bytes never match; copy steps compare on their fields alone.
bool SameStep(const PlannedStep& a, const PlannedStep& b) {
  if (a.What != b.What || a.First != b.First || a.Count != b.Count || a.From != b.From || a.Tolerant != b.Tolerant) {
    return false;
  }
  if (a.What == PlannedStep::Kind::Copy) return true;
  return a.Bytes != nullptr && b.Bytes != nullptr && *a.Bytes == *b.Bytes;
}

// A copy whose places overlap goes the way that reads every source sector before it is overwritten.
[[nodiscard]] int CarryOutCopy(const DiskInfo* disk, const PlannedStep& step) {
  const uint64_t piece = std::min<uint64_t>(step.Count, kMostCopySects);
  HeapBlock<uint8_t> buffer;
  if (int rc = buffer.Allocate(piece * kSectorBytes)) return rc;
  // With the destination above the source, the chunks go from the end backward: From 100, First
  // 105, Count 10000 copies offsets 1808 to 9999 first, then 0 to 1807.
  const bool downward = step.First > step.From;
  for (uint64_t done = 0; done < step.Count;) {
    const uint64_t count = std::min<uint64_t>(piece, step.Count - done);
    const uint64_t offset = downward ? step.Count - done - count : done;
    const uint32_t from = static_cast<uint32_t>(step.From + offset), to = static_cast<uint32_t>(step.First + offset);
    const uint32_t n = static_cast<uint32_t>(count);
    if (step.Tolerant) {
      // A lost sector lies in clusters that hold nothing.
      CopyDiskRetry(disk, from, to, n, buffer.get(), LogUnreadSector, LogUnwrittenSector);
    } else if (int rc = CopyDiskSectors(disk, from, to, n, buffer.get())) {
      return rc;
    }
    done += count;
  }
  return kOk;
}

}  // namespace

bool WritePlan::SameAs(const WritePlan& other) const {
  // The four-iterator form also answers false when the plans differ in length.
  return std::equal(steps_.begin(), steps_.end(), other.steps_.begin(), other.steps_.end(), SameStep);
}

int CarryOutPlan(const DiskInfo* disk, const WritePlan& plan, size_t* done) {
  *done = 0;
  for (const PlannedStep& step : plan.Steps()) {
    const int rc = step.What == PlannedStep::Kind::Copy
                       ? CarryOutCopy(disk, step)
                       : WriteDiskSectors(disk, step.First, step.Bytes->data(), step.Count);
    if (rc != kOk) {
      DebugPrint("CarryOutPlan: step %lu of %lu (sector %lu, %lu sectors) failed: %d\n",
                 static_cast<unsigned long>(*done + 1), static_cast<unsigned long>(plan.Steps().size()),
                 static_cast<unsigned long>(step.First), static_cast<unsigned long>(step.Count), rc);
      return rc;
    }
    ++*done;
  }
  return kOk;
}
