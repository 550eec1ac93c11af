// One block of the engine heap owned by a scope: given back on every way out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/api/result_codes.h"
#include "engine/base/heap.h"

template <class T>
class HeapBlock {
 public:
  HeapBlock() = default;
  ~HeapBlock() { Free(); }
  HeapBlock(const HeapBlock&) = delete;
  HeapBlock& operator=(const HeapBlock&) = delete;
  HeapBlock(HeapBlock&& other) noexcept : block_(other.Release()) {}
  HeapBlock& operator=(HeapBlock&& other) noexcept {
    if (this != &other) Adopt(other.Release());
    return *this;
  }

  // Room for count elements; 3 when the heap has none (or the size does not fit a heap block).
  [[nodiscard]] int Allocate(uint64_t count) {
    Free();
    const uint64_t bytes = count * sizeof(T);
    if (count != 0 && bytes / count != sizeof(T)) return kNoMemory;
    if (bytes > 0xFFFFFFFFull) return kNoMemory;
    return kvGetMemory(static_cast<uint32_t>(bytes), &block_);
  }
  void Free() {
    if (block_ != nullptr) (void)kvFreeMemory(&block_);  // a block of our own, never null here
  }
  // Takes over a block from kvGetMemory.
  void Adopt(T* block) {
    Free();
    block_ = block;
  }
  // Hands the block to the caller, who then frees it with kvFreeMemory.
  T* Release() {
    T* block = block_;
    block_ = nullptr;
    return block;
  }
  T* get() const { return block_; }
  T& operator[](std::size_t i) const { return block_[i]; }

 private:
  T* block_ = nullptr;
};
