/*
 * Wraps one engine disk in a device that consults a shared FaultPlan on every request. Reads stop
 * at the first bad sector. Writes are counted and may be refused, or may land and then fail. The
 * plan and counters live in a State shared with FaultyDisk, so a test can change the plan after
 * the engine has opened the disk.
 */
#include "tests/support/faulty_disk.h"

namespace {

class FaultyDevice final : public sorvane::SectorDevice {
 public:
  FaultyDevice(std::unique_ptr<sorvane::SectorDevice> inner, std::shared_ptr<FaultyDisk::State> state)
      : inner_(std::move(inner)), state_(std::move(state)) {}
  uint32_t SectorCount() const override { return inner_->SectorCount(); }

  int Read(uint32_t first, uint32_t count, uint8_t* buffer) override {
    int rc = ReadChecked(first, count, buffer);
    state_->reads.push_back({first, count, rc});
    return rc;
  }

  int Write(uint32_t first, uint32_t count, const uint8_t* buffer) override {
    const FaultPlan& plan = state_->plan;
    ++state_->writes;
    // A write-protected write is still counted in writes before it is refused.
    if (plan.writeProtected) return 41;
    const bool failing = plan.failingWrite != 0 && (state_->writes == plan.failingWrite ||
                                                    (plan.laterWritesFail && state_->writes > plan.failingWrite));
    if (failing) {
      if (plan.failingWriteLands) {
        if (int rc = inner_->Write(first, count, buffer)) return rc;
      }
      return plan.failingWriteCode;
    }
    return inner_->Write(first, count, buffer);
  }

 private:
  int ReadChecked(uint32_t first, uint32_t count, uint8_t* buffer) {
    const auto& bad = state_->plan.badSectors;
    auto hit = bad.lower_bound(first);
    // Finds the lowest bad sector at or after first. The comparison is done in 64 bits so that
    // first + count cannot wrap.
    if (hit == bad.end() || uint64_t{hit->first} >= uint64_t{first} + count) {
      return inner_->Read(first, count, buffer);
    }
    // A request for 100..107 with 103 bad reads 100..102 into the buffer, then answers the code of
    // sector 103.
    uint32_t good = hit->first - first;
    if (good > 0) {
      if (int rc = inner_->Read(first, good, buffer)) return rc;
    }
    return hit->second;
  }

  std::unique_ptr<sorvane::SectorDevice> inner_;
  std::shared_ptr<FaultyDisk::State> state_;
};

}  // namespace

FaultyDisk::FaultyDisk(int disk)
    : state_(std::make_shared<State>()),
      installed_([disk, state = state_](int n, std::unique_ptr<sorvane::SectorDevice> device) {
        // Disks with any other number are handed back unwrapped.
        if (n != disk) return device;
        return std::unique_ptr<sorvane::SectorDevice>(new FaultyDevice(std::move(device), state));
      }) {}
