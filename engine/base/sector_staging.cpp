/*
 * Only one SectorStaging answers the static calls: the one constructed most recently, until it
 * stops or is destroyed. It matches a partition by disk and start sector. It keeps written sectors
 * keyed by partition-relative sector, and each new write of a sector replaces the earlier copy.
 */
#include "engine/base/sector_staging.h"

#include <cstring>

namespace {

SectorStaging*& Active() {
  static SectorStaging* active = nullptr;
  return active;
}

}  // namespace

// Construction makes this the active staging, replacing any earlier one.
SectorStaging::SectorStaging(const pi* p) : disk_(p->Disk), start_(p->StartSect) {
  Active() = this;
}

SectorStaging::~SectorStaging() { Stop(); }

void SectorStaging::Stop() {
  active_ = false;
  // If a newer staging has replaced this one, the newer one stays active.
  if (Active() == this) Active() = nullptr;
}

bool SectorStaging::Covers(const pi* p) const { return active_ && p->Disk == disk_ && p->StartSect == start_; }

bool SectorStaging::Engaged(const pi* p) {
  const SectorStaging* s = Active();
  return s != nullptr && s->Covers(p);
}

bool SectorStaging::TakeWrite(const pi* p, uint32_t first, uint32_t count, const void* buffer) {
  SectorStaging* s = Active();
  if (s == nullptr || !s->Covers(p)) return false;
  // Once frozen, the write goes to the disk, and held copies of those sectors are dropped so that
  // reads see the disk.
  if (s->frozen_) {
    Forget(p, first, count);
    return false;
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
  for (uint32_t k = 0; k < count; ++k) {
    std::memcpy(s->held_[first - s->start_ + k].data(), bytes + uint64_t{k} * kSectorBytes, kSectorBytes);
  }
  return true;
}

void SectorStaging::OverlayRead(const pi* p, uint32_t first, uint32_t count, void* buffer) {
  SectorStaging* s = Active();
  if (s == nullptr || !s->Covers(p) || s->held_.empty()) return;
  uint8_t* bytes = static_cast<uint8_t*>(buffer);
  const uint32_t from = first - s->start_;
  // Walks the held sectors from the first one at or after from, for as long as they fall within
  // count, and copies each to its place in the buffer.
  for (auto it = s->held_.lower_bound(from); it != s->held_.end() && it->first - from < count; ++it) {
    std::memcpy(bytes + uint64_t{it->first - from} * kSectorBytes, it->second.data(), kSectorBytes);
  }
}

void SectorStaging::Forget(const pi* p, uint32_t first, uint32_t count) {
  SectorStaging* s = Active();
  if (s == nullptr || !s->Covers(p)) return;
  const uint32_t from = first - s->start_;
  // Erases the held sectors in [from, from + count).
  s->held_.erase(s->held_.lower_bound(from), s->held_.lower_bound(from + count));
}
