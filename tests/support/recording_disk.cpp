/*
 * Two SectorDevice wrappers, installed through ScopedDeviceWrapper while a WriteRecorder or
 * ScratchWrites lives. RecordingDisk passes every call through and appends each write, with its
 * result and bytes, to a shared log. ScratchDisk keeps writes in a shared sector map and lays them
 * over reads from the device below. The install lambdas hold the shared_ptr, so each wrapper keeps
 * the log or map alive. ReplayCrashPoints later applies prefixes of such a log to a copy of the
 * image.
 */
#include "tests/support/recording_disk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tests/support/disk_image.h"

namespace {

class RecordingDisk final : public sorvane::SectorDevice {
 public:
  RecordingDisk(int disk, std::unique_ptr<sorvane::SectorDevice> inner,
                std::shared_ptr<std::vector<RecordedWrite>> log)
      : disk_(disk), inner_(std::move(inner)), log_(std::move(log)) {}
  uint32_t SectorCount() const override { return inner_->SectorCount(); }
  int Read(uint32_t first, uint32_t count, uint8_t* buffer) override { return inner_->Read(first, count, buffer); }
  int Write(uint32_t first, uint32_t count, const uint8_t* buffer) override {
    int rc = inner_->Write(first, count, buffer);
    // Every write is logged whatever it answered, with count * 512 bytes copied from the buffer.
    log_->push_back({disk_, first, count, rc, std::vector<uint8_t>(buffer, buffer + uint64_t{count} * 512)});
    return rc;
  }

 private:
  int disk_;
  std::unique_ptr<sorvane::SectorDevice> inner_;
  std::shared_ptr<std::vector<RecordedWrite>> log_;
};

// Writes into the shared map; reads from the device below with the map's sectors over them.
class ScratchDisk final : public sorvane::SectorDevice {
 public:
  using Sectors = std::map<std::pair<int, uint32_t>, std::array<uint8_t, 512>>;
  ScratchDisk(int disk, std::unique_ptr<sorvane::SectorDevice> inner, std::shared_ptr<Sectors> sectors)
      : disk_(disk), inner_(std::move(inner)), sectors_(std::move(sectors)) {}
  uint32_t SectorCount() const override { return inner_->SectorCount(); }
  int Read(uint32_t first, uint32_t count, uint8_t* buffer) override {
    // Map keys are (disk, sector), so lower_bound from (disk, first) visits only this disk's
    // stored sectors within the range, each copied over its place in the buffer.
    if (int rc = inner_->Read(first, count, buffer)) return rc;
    for (auto it = sectors_->lower_bound({disk_, first}); it != sectors_->end() && it->first.first == disk_ &&
                                                          it->first.second < uint64_t{first} + count;
         ++it) {
      std::memcpy(buffer + uint64_t{it->first.second - first} * 512, it->second.data(), 512);
    }
    return 0;
  }
  int Write(uint32_t first, uint32_t count, const uint8_t* buffer) override {
    // Writes past the end of the device below go to that device, so its own answer comes back.
    if (uint64_t{first} + count > inner_->SectorCount()) return inner_->Write(first, count, buffer);
    // operator[] adds a sector on its first write; a later write replaces it.
    for (uint32_t i = 0; i < count; ++i) std::memcpy((*sectors_)[{disk_, first + i}].data(), buffer + uint64_t{i} * 512, 512);
    return 0;
  }

 private:
  int disk_;
  std::unique_ptr<sorvane::SectorDevice> inner_;
  std::shared_ptr<Sectors> sectors_;
};

}  // namespace

ScratchWrites::ScratchWrites()
    : sectors_(std::make_shared<Sectors>()),
      installed_([sectors = sectors_](int disk, std::unique_ptr<sorvane::SectorDevice> device) {
        return std::unique_ptr<sorvane::SectorDevice>(new ScratchDisk(disk, std::move(device), sectors));
      }) {}

std::vector<uint8_t> ScratchWrites::Read(const std::string& image, int disk, uint64_t offset, uint64_t count) const {
  std::vector<uint8_t> bytes = ReadBytes(image, offset, count);
  const uint64_t end = offset + count;
  // The range may start and end inside a sector, so only the overlapping bytes are copied. With
  // offset 1000 and count 100, sector 1 supplies bytes 1000..1023 to positions 0..23, and sector 2
  // supplies 1024..1099.
  for (auto it = sectors_->lower_bound({disk, static_cast<uint32_t>(offset / 512)});
       it != sectors_->end() && it->first.first == disk && uint64_t{it->first.second} * 512 < end; ++it) {
    const uint64_t at = uint64_t{it->first.second} * 512;
    for (uint64_t b = std::max(at, offset); b < std::min(at + 512, end); ++b) bytes[b - offset] = it->second[b - at];
  }
  return bytes;
}

WriteRecorder::WriteRecorder()
    : log_(std::make_shared<std::vector<RecordedWrite>>()),
      installed_([log = log_](int disk, std::unique_ptr<sorvane::SectorDevice> device) {
        return std::unique_ptr<sorvane::SectorDevice>(new RecordingDisk(disk, std::move(device), log));
      }) {}

std::vector<RecordedWrite> WriteRecorder::landed(int disk) const {
  std::vector<RecordedWrite> out;
  for (const RecordedWrite& w : *log_) {
    if (w.disk == disk && w.result == 0) out.push_back(w);
  }
  return out;
}

void ApplyWrite(const std::string& image, const RecordedWrite& write, uint32_t sectors) {
  // Only the first `sectors` sectors are written, which is how a torn write puts half of a write
  // on the image.
  WriteBytes(image, uint64_t{write.first} * 512,
             std::vector<uint8_t>(write.bytes.begin(), write.bytes.begin() + uint64_t{sectors} * 512));
}

std::vector<CrashPointShard> CrashPointShards(size_t count) {
  std::vector<CrashPointShard> shards;
  for (size_t i = 0; i < count; ++i) shards.push_back({i, count});
  return shards;
}

size_t ReplayCrashPoints(const std::string& original, const std::vector<RecordedWrite>& writes,
                         const std::function<void(const std::string& image, const CrashPoint& point)>& check,
                         const ReplayOptions& options) {
  TempDir scratch;
  const std::string image = scratch.File("crash.img");
  CopyImage(original, image);
  size_t points = 0;
  // Point k has the first k writes applied, so there are writes.size() + 1 points without torn
  // writes. With tornWrites, a 1-sector write followed by a 4-sector write gives (0,0), (1,0),
  // (1,2), (2,0): four points.
  for (size_t k = 0;; ++k) {
    check(image, CrashPoint{k, 0, points});
    ++points;
    if (k == writes.size()) break;
    const RecordedWrite& w = writes[k];
    EXPECT_EQ(w.result, 0) << "write " << k << " did not reach the disk; replay only those that did";
    if (options.tornWrites && w.count > 1) {
      // The torn half rounds down: 3 sectors give 1, 4 give 2.
      uint32_t half = w.count / 2;
      ApplyWrite(image, w, half);
      check(image, CrashPoint{k, half, points});
      ++points;
    }
    ApplyWrite(image, w, w.count);
  }
  return points;
}
