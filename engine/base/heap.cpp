/*
 * Keeps a budgeted heap on top of malloc. LibOpenMem sizes the budget from physical memory, capped
 * at kHeapCap. kvGetMemory charges each block its rounded size plus overhead and puts an 8-byte
 * header of signature and size in front of it. kvFreeMemory checks the pointer against the live
 * set and the signature before refunding the block, and LibCloseMem releases every block still
 * live. Allocation fails until LibOpenMem has succeeded.
 */
#include "engine/base/heap.h"

#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "engine/api/result_codes.h"
#include "engine/base/diagnostics.h"
#include "engine/base/platform.h"

namespace {

constexpr uint8_t kSignature[4] = {'K', 'V', 'S', '1'};
constexpr uint32_t kHeaderBytes = 8;
// What a block costs the budget beyond its rounded size: its header and the allocator's own overhead.
constexpr uint64_t kBlockOverhead = 24;

struct HeapState {
  bool open = false;
  uint64_t size = 0;
  uint64_t available = 0;
  uint64_t physical = 0;
  // Blocks handed out, so that a free never has to read in front of a pointer that is not ours.
  std::unordered_set<void*> live;
};

HeapState& Heap() {
  static HeapState state;
  return state;
}

}  // namespace

uint64_t QueryCorePhys() { return sorvane::ActivePlatform().PhysicalMemory(); }

int LibOpenMem() {
  HeapState& h = Heap();
  h.physical = QueryCorePhys();
  if (h.physical == 0) return kNoMemory;
  // The budget is physical memory up to kHeapCap: a 64 MB machine gets 64 MB, a 1 GB one 256 MB.
  h.size = h.physical < kHeapCap ? h.physical : kHeapCap;
  h.available = h.size;
  h.open = true;
  DebugPrint("LibOpenMem: QueryCorePhys    = %llu\n", static_cast<unsigned long long>(h.physical));
  DebugPrint("LibOpenMem: kvQueryCoreAvail = %llu\n", static_cast<unsigned long long>(kvQueryCoreAvail()));
  DebugPrint("LibOpenMem: kvQueryCoreOpt   = %llu\n", static_cast<unsigned long long>(kvQueryCoreOpt()));
  return kOk;
}

int LibCloseMem() {
  HeapState& h = Heap();
  for (void* block : h.live) std::free(block);
  h.live.clear();
  h.open = false;
  h.size = h.available = 0;
  return kOk;
}

int kvGetMemory(uint32_t size, void** out) {
  HeapState& h = Heap();
  *out = nullptr;
  // Sizes round up to a multiple of 8: a request of 13 bytes takes 16 and costs the budget 40.
  uint64_t rounded = (static_cast<uint64_t>(size) + 7) & ~uint64_t{7};
  uint64_t cost = rounded + kBlockOverhead;
  if (!h.open || cost > h.available) return kNoMemory;
  auto* block = static_cast<uint8_t*>(std::malloc(kHeaderBytes + rounded));
  if (block == nullptr) return kNoMemory;
  std::memcpy(block, kSignature, 4);
  uint32_t stored = static_cast<uint32_t>(rounded);
  std::memcpy(block + 4, &stored, 4);
  h.live.insert(block);
  h.available -= cost;
  *out = block + kHeaderBytes;
  return kOk;
}

int kvFreeMemory(void** p) {
  HeapState& h = Heap();
  // A null pointer answers what the active platform's rules give for it, not an error of this
  // heap.
  if (*p == nullptr) return sorvane::ActivePlatform().Rules().FreeNullAnswer;
  auto address = reinterpret_cast<uintptr_t>(*p);
  if (address < 8) {
    DebugPrint("kvFreeMemory error: Bad pointer: 0x%lX\n", static_cast<unsigned long>(address));
    return kBadPointer;
  }
  auto* block = static_cast<uint8_t*>(*p) - kHeaderBytes;
  auto found = h.live.find(block);
  if (found == h.live.end() || std::memcmp(block, kSignature, 4) != 0) {
    DebugPrint("kvFreeMemory error: Bad pointer: 0x%lX (Mem Block signature bad)\n",
               static_cast<unsigned long>(address));
    return kBadPointer;
  }
  uint32_t stored;
  std::memcpy(&stored, block + 4, 4);
  std::memset(block, 0, 4);
  h.live.erase(found);
  std::free(block);
  // The refund uses the size stored in the header, so it matches exactly what kvGetMemory charged
  // for the block.
  h.available += stored + kBlockOverhead;
  *p = nullptr;
  return kOk;
}

uint64_t kvQueryCoreAvail() {
  const HeapState& h = Heap();
  return h.available != 0 ? h.available : (h.size > 64 ? h.size - 64 : 0);
}

uint64_t kvQueryCoreOpt() {
  uint64_t avail = kvQueryCoreAvail();
  uint64_t phys = Heap().physical;
  // The optimum is the budget left, but never more than three quarters of physical memory: with
  // 1000 MB physical, at most 750 MB.
  uint64_t threeQuarters = phys - phys / 4;
  return avail < threeQuarters ? avail : threeQuarters;
}
