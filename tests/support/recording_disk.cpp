#include "tests/support/recording_disk.h"

#include <gtest/gtest.h>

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
    log_->push_back({disk_, first, count, rc, std::vector<uint8_t>(buffer, buffer + uint64_t{count} * 512)});
    return rc;
  }

 private:
  int disk_;
  std::unique_ptr<sorvane::SectorDevice> inner_;
  std::shared_ptr<std::vector<RecordedWrite>> log_;
};

}  // namespace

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
  WriteBytes(image, uint64_t{write.first} * 512,
             std::vector<uint8_t>(write.bytes.begin(), write.bytes.begin() + uint64_t{sectors} * 512));
}

size_t ReplayCrashPoints(const std::string& original, const std::vector<RecordedWrite>& writes,
                         const std::function<void(const std::string& image, const CrashPoint& point)>& check,
                         const ReplayOptions& options) {
  TempDir scratch;
  const std::string image = scratch.File("crash.img");
  CopyImage(original, image);
  size_t points = 0;
  for (size_t k = 0;; ++k) {
    check(image, CrashPoint{k, 0});
    ++points;
    if (k == writes.size()) break;
    const RecordedWrite& w = writes[k];
    EXPECT_EQ(w.result, 0) << "write " << k << " did not reach the disk; replay only those that did";
    if (options.tornWrites && w.count > 1) {
      uint32_t half = w.count / 2;
      ApplyWrite(image, w, half);
      check(image, CrashPoint{k, half});
      ++points;
    }
    ApplyWrite(image, w, w.count);
  }
  return points;
}
