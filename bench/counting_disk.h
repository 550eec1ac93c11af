// For the benchmark drivers: a disk layer that counts what an operation asks of the disk. Per operation it
// gives the read and write requests, the sectors read, the sectors read again without a write to them in
// between, and the seek distance: the sum of the gaps, in sectors, between the end of one request and the
// start of the next. It also keeps which sectors were read, and answers what one ascending sweep over just
// those sectors would cost (one request per run of neighbouring sectors): the floor of the operation's
// reading. Installed before the engine opens its disks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/base/platform.h"

struct DiskCounts {
  uint64_t Reads = 0, Writes = 0, SectorsRead = 0, SectorsReadAgain = 0, SectorsWritten = 0, Seek = 0;
};

class CountingDisk final : public sorvane::SectorDevice {
 public:
  explicit CountingDisk(std::unique_ptr<sorvane::SectorDevice> inner)
      : inner_(std::move(inner)), read_(inner_->SectorCount()), fresh_(inner_->SectorCount()) {}

  uint32_t SectorCount() const override { return inner_->SectorCount(); }
  int Read(uint32_t first, uint32_t count, uint8_t* buffer) override {
    Request(first, count);
    ++counts_.Reads;
    counts_.SectorsRead += count;
    for (uint64_t s = first; s < static_cast<uint64_t>(first) + count && s < read_.size(); ++s) {
      if (fresh_[s]) ++counts_.SectorsReadAgain;
      read_[s] = true;
      fresh_[s] = true;
    }
    return inner_->Read(first, count, buffer);
  }
  int Write(uint32_t first, uint32_t count, const uint8_t* buffer) override {
    Request(first, count);
    ++counts_.Writes;
    counts_.SectorsWritten += count;
    for (uint64_t s = first; s < static_cast<uint64_t>(first) + count && s < fresh_.size(); ++s) fresh_[s] = false;
    return inner_->Write(first, count, buffer);
  }

  // Forgets everything counted so far: the next request starts the operation.
  void Start() {
    counts_ = {};
    started_ = false;
    read_.assign(read_.size(), false);
    fresh_.assign(fresh_.size(), false);
  }
  const DiskCounts& Counts() const { return counts_; }
  // One ascending sweep over the sectors read since Start.
  DiskCounts Sweep() const {
    DiskCounts sweep;
    uint64_t lastEnd = 0;
    for (uint64_t s = 0; s < read_.size();) {
      if (!read_[s]) {
        ++s;
        continue;
      }
      uint64_t end = s;
      while (end < read_.size() && read_[end]) ++end;
      if (sweep.Reads != 0) sweep.Seek += s - lastEnd;
      ++sweep.Reads;
      sweep.SectorsRead += end - s;
      lastEnd = end;
      s = end;
    }
    return sweep;
  }

 private:
  void Request(uint32_t first, uint32_t count) {
    if (started_) counts_.Seek += first >= at_ ? first - at_ : at_ - first;
    started_ = true;
    at_ = static_cast<uint64_t>(first) + count;
  }

  std::unique_ptr<sorvane::SectorDevice> inner_;
  DiskCounts counts_;
  bool started_ = false;
  uint64_t at_ = 0;
  std::vector<bool> read_;   // read since Start
  std::vector<bool> fresh_;  // read since Start and not written since
};

// Wraps the first disk the engine opens; answers the layer (owned by the engine once it opened the disk).
inline CountingDisk*& InstallCountingDisk() {
  static CountingDisk* disk = nullptr;
  sorvane::SetDeviceWrapper([](int, std::unique_ptr<sorvane::SectorDevice> device) -> std::unique_ptr<sorvane::SectorDevice> {
    auto counting = std::make_unique<CountingDisk>(std::move(device));
    disk = counting.get();
    return counting;
  });
  return disk;
}

inline void PrintCounts(const char* what, const DiskCounts& c) {
  std::printf("%s: %llu read requests, %llu write requests, %llu sectors read (%llu of them again), seek distance %llu "
              "sectors\n",
              what, static_cast<unsigned long long>(c.Reads), static_cast<unsigned long long>(c.Writes),
              static_cast<unsigned long long>(c.SectorsRead), static_cast<unsigned long long>(c.SectorsReadAgain),
              static_cast<unsigned long long>(c.Seek));
}
