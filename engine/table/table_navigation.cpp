/*
 * Searches one disk's records, which link forward only through Next from Disk->FirstPi, so each
 * predecessor is found by walking from the head and keeping the last match before p.
 */
#include "engine/table/table_navigation.h"

uint32_t PiClass(const pi* p) {
  // Kind is tested before the logical flag, so a free or EPBR record inside the extended partition
  // classes as free or EPBR, not as logical.
  if (p->FsKind == kKindFree) return kClassFree;
  if (p->FsKind == kKindEpbr) return kClassEpbr;
  if (p->FsKind == kKindExtended) return kClassExtended;
  if ((p->Flags & kPiLogical) != 0) return kClassLogical;
  return kClassPrimary;
}

pi* PrevPi(pi* p, bool skipFree) {
  pi* last = nullptr;
  for (pi* q = p->Disk->FirstPi; q != nullptr && q != p; q = q->Next) {
    if (!(skipFree && q->FsKind == kKindFree)) last = q;
  }
  return last;
}

pi* PrevEpbrPi(pi* p) {
  pi* last = nullptr;
  pi* start = p->Disk->ExtendedPi != nullptr ? p->Disk->ExtendedPi : p->Disk->FirstPi;
  for (pi* q = start; q != nullptr && q != p; q = q->Next) {
    if (q->FsKind == kKindEpbr) last = q;
  }
  return last;
}

pi* NextEpbrPi(pi* p) {
  for (pi* q = p->Next; q != nullptr && (q->Flags & kPiLogical) != 0; q = q->Next) {
    if (q->FsKind == kKindEpbr) return q;
  }
  return nullptr;
}

uint32_t LogicalChainSize(pi* extended) {
  uint64_t largest = 0;
  bool any = false;
  for (pi* q = extended->Next; q != nullptr && (q->Flags & kPiLogical) != 0; q = q->Next) {
    // A free record counts by its start, so trailing free space adds nothing to the chain; the
    // result is clamped to 0xFFFFFFFF.
    uint64_t end = q->FsKind == kKindFree ? q->StartSect : PiEnd(*q);
    if (end > largest) largest = end;
    any = true;
  }
  if (!any || largest <= extended->StartSect) return 0;
  uint64_t size = largest - extended->StartSect;
  return size > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
}

pi* FindPiInRange(pi* from, uint32_t low, uint32_t high, uint32_t mask) {
  if (high < low) return nullptr;
  for (pi* q = from; q != nullptr; q = q->Next) {
    if ((PiClass(q) & mask) == 0) continue;
    if ((mask & kClassFirstAnywhere) != 0) return q;
    // The last sector is inclusive; a record matches when it begins before low and reaches it, or
    // begins within [low, high].
    uint64_t last = PiEnd(*q) > 0 ? PiEnd(*q) - 1 : 0;
    if ((q->StartSect < low && last >= low) || (q->StartSect >= low && q->StartSect <= high)) return q;
  }
  return nullptr;
}
