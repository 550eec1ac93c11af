// A clone of a partition record (ClonePi) held by a scope: freed through FreeClonePi on every way out.
// Free answers that code where a clean-up counts it.
#pragma once

#include "engine/api/records.h"
#include "engine/api/result_codes.h"
#include "engine/table/table_edit.h"

class ClonedPi {
 public:
  ClonedPi() = default;
  ~ClonedPi() { (void)Free(); }
  ClonedPi(const ClonedPi&) = delete;
  ClonedPi& operator=(const ClonedPi&) = delete;

  // A copy of p; 0 or 3.
  [[nodiscard]] int Make(const pi* p) {
    if (int rc = Free()) return rc;
    return ClonePi(p, &clone_);
  }
  // 0 when nothing is held.
  [[nodiscard]] int Free() { return clone_ != nullptr ? FreeClonePi(&clone_) : kOk; }

  pi* get() const { return clone_; }
  pi* operator->() const { return clone_; }

 private:
  pi* clone_ = nullptr;
};
