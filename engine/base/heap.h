// The engine heap: every sector, table and record buffer of the engine comes from here. Each block carries
// a header that lets a free tell a block of ours from any other pointer.
#pragma once

#include <cstdint>

[[nodiscard]] int LibOpenMem();
[[nodiscard]] int LibCloseMem();
[[nodiscard]] int kvGetMemory(uint32_t size, void** out);
[[nodiscard]] int kvFreeMemory(void** p);
uint64_t QueryCorePhys();
uint64_t kvQueryCoreAvail();
uint64_t kvQueryCoreOpt();

// Typed forms, so that callers need no casts.
template <class T>
[[nodiscard]] int kvGetMemory(uint32_t size, T** out) {
  void* block = nullptr;
  int rc = kvGetMemory(size, &block);
  *out = static_cast<T*>(block);
  return rc;
}
template <class T>
[[nodiscard]] int kvFreeMemory(T** p) {
  void* block = const_cast<void*>(static_cast<const void*>(*p));
  int rc = kvFreeMemory(&block);
  if (rc == 0) *p = nullptr;
  return rc;
}

// Upper bound of the heap whatever the machine has.
constexpr uint64_t kHeapCap = 256ull * 1024 * 1024;
