// A faulty disk for tests: chosen sectors fail to read, the k-th write fails (changing nothing, or landing
// and then failing its flush), or the disk is write protected. It wraps one disk the engine opens; the plan
// may change at any time, also while the engine has the disk open (for example after the scan, so that
// only the operation meets the faults).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "tests/support/device_wrapping.h"

struct FaultPlan {
  // Absolute sector -> the code a read that covers it answers (50 read fault, 45 CRC error, 48 sector not
  // found). The sectors of the request before the first bad one are read.
  std::map<uint32_t, int> badSectors;
  // The k-th write request (1-based, counted from when the plan was installed) answers failingWriteCode and
  // changes nothing; 0: none.
  uint64_t failingWrite = 0;
  int failingWriteCode = 49;
  // The failing write lands first and only then answers its code, as a write whose flush to stable storage
  // failed: its sectors hold the new bytes although the engine was told otherwise.
  bool failingWriteLands = false;
  // Every write after the failing one fails as it did: the disk stopped taking writes there.
  bool laterWritesFail = false;
  // Every write answers 41 and changes nothing.
  bool writeProtected = false;
};

struct ReadCall {
  uint32_t first, count;
  int result;
};

class FaultyDisk {
 public:
  explicit FaultyDisk(int disk = 0);
  FaultPlan& plan() { return state_->plan; }
  // Every read request the disk saw, in order.
  const std::vector<ReadCall>& reads() const { return state_->reads; }
  uint64_t writeRequests() const { return state_->writes; }
  void ClearCounts() {
    state_->reads.clear();
    state_->writes = 0;
  }

  struct State {
    FaultPlan plan;
    std::vector<ReadCall> reads;
    uint64_t writes = 0;
  };

 private:
  std::shared_ptr<State> state_;
  ScopedDeviceWrapper installed_;
};
