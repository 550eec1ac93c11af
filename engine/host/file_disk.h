// A whole disk over one descriptor: a disk image file or a whole-disk block device.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/base/platform.h"
#include "engine/host/unique_fd.h"

namespace sorvane::host {

class FileDisk final : public SectorDevice {
 public:
  // 0 and the disk, or a code. An image that cannot be opened for writing is opened read-only, and
  // every write to it answers 41. Refusals print "<path>: <reason>" on the standard error stream.
  [[nodiscard]] static int Open(const std::string& path, std::unique_ptr<FileDisk>* out);

  uint32_t SectorCount() const override { return sectorCount_; }
  [[nodiscard]] int Read(uint32_t first, uint32_t count, uint8_t* buffer) override;
  [[nodiscard]] int Write(uint32_t first, uint32_t count, const uint8_t* buffer) override;

  bool IsBlockDevice() const { return blockDevice_; }
  bool IsReadOnly() const { return readOnly_; }

 private:
  FileDisk(UniqueFd fd, uint32_t sectorCount, bool blockDevice, bool readOnly)
      : fd_(std::move(fd)), sectorCount_(sectorCount), blockDevice_(blockDevice), readOnly_(readOnly) {}
  bool Inside(uint32_t first, uint32_t count) const;

  UniqueFd fd_;
  uint32_t sectorCount_;
  bool blockDevice_;
  bool readOnly_;
};

}  // namespace sorvane::host
