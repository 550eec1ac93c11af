/*
 * Implements the memory disk and the platform that lends it to the engine. MemoryDisk keeps only
 * sectors written or Put, and reads the rest as zeros. OpenDisk wraps the disk in a new
 * BorrowedDisk each time, so the engine can destroy its device without freeing the test's disk.
 * DefaultPlatform gives one static MemoryPlatform, which has no disk until a test sets one.
 */
#include "tests/support/memory_platform.h"

#include <cstring>

#include "engine/api/notices.h"

namespace sorvane {

int MemoryDisk::Read(uint32_t first, uint32_t count, uint8_t* buffer) {
  // A range past the end is refused with 48 before any byte is copied; the sum is widened so first
  // + count cannot wrap.
  if (static_cast<uint64_t>(first) + count > sectors_) return 48;
  for (uint32_t i = 0; i < count; ++i) {
    auto found = data_.find(first + i);
    if (found == data_.end()) {
      std::memset(buffer + 512ull * i, 0, 512);
    } else {
      std::memcpy(buffer + 512ull * i, found->second.data(), 512);
    }
  }
  return 0;
}

int MemoryDisk::Write(uint32_t first, uint32_t count, const uint8_t* buffer) {
  if (static_cast<uint64_t>(first) + count > sectors_) return 48;
  // Counts calls, not sectors: one write of 8 sectors adds 1.
  ++writes_;
  for (uint32_t i = 0; i < count; ++i) data_[first + i].assign(buffer + 512ull * i, buffer + 512ull * (i + 1));
  return 0;
}

void MemoryDisk::Put(uint32_t sector, const uint8_t* bytes, size_t size) {
  std::vector<uint8_t>& s = data_[sector];
  // Shorter input is padded with zeros to a whole sector, and longer input is cut at 512.
  s.assign(512, 0);
  std::memcpy(s.data(), bytes, size < 512 ? size : 512);
}

// A wrapper the engine owns, so that the disk itself outlives every open of the library.
class BorrowedDisk : public SectorDevice {
 public:
  explicit BorrowedDisk(MemoryDisk* disk) : disk_(disk) {}
  uint32_t SectorCount() const override { return disk_->SectorCount(); }
  int Read(uint32_t first, uint32_t count, uint8_t* buffer) override { return disk_->Read(first, count, buffer); }
  int Write(uint32_t first, uint32_t count, const uint8_t* buffer) override {
    return disk_->Write(first, count, buffer);
  }

 private:
  MemoryDisk* disk_;
};

int MemoryPlatform::OpenDisk(int n, OpenedDisk* out) {
  // Only disk number 0 exists.
  if (n != 0 || disk_ == nullptr) return kNoSuchDisk;
  out->Device = std::make_unique<BorrowedDisk>(disk_);
  out->Geometry = geometry_;
  out->Name = "memory";
  return 0;
}

void MemoryPlatform::Restart(const std::vector<std::string>& disks, bool restartMachine) {
  // One entry per call, kept before the notice goes out.
  restarts.push_back(restartMachine);
  std::string names;
  for (const std::string& disk : disks) names += disk + "\n";
  Notify(Notice::Restart, names);
}

Platform& DefaultPlatform() {
  static MemoryPlatform platform;
  return platform;
}

}  // namespace sorvane
