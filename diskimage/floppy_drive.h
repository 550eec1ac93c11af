// A diskette drive through the Linux floppy driver (/dev/fd0, /dev/fd1): the drive kind from the driver,
// the diskette's format from its boot sector, formatting and geometry through the driver's controls,
// sectors written and read back past the page cache.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "diskimage/diskette_drive.h"

namespace flopwrite {

class FloppyDrive : public DisketteDrive {
 public:
  enum class OpenResult { kOpened, kNoDrive, kNotFloppy };
  // name: as shown in the warning (the drive letter, or the device path). Unless opened, problem says why.
  static OpenResult Open(const std::string& devicePath, const std::string& name, std::unique_ptr<FloppyDrive>& out,
                         std::string& problem);
  ~FloppyDrive() override;

  std::string Name() const override { return name_; }
  int Lock() override;
  void Unlock() override;
  int RecommendedParams(DiskParams& params) override;
  int MediaParams(DiskParams& params) override;
  int SetMediaParams(const DiskParams& params) override;
  int RestoreParams() override;
  int FormatTrack(uint16_t cylinder, uint16_t head) override;
  int WriteSectors(uint32_t first, uint32_t count, const uint8_t* data) override;
  int VerifySectors(uint32_t first, uint32_t count, const uint8_t* data) override;
  int Refresh() override;

 private:
  FloppyDrive(std::string devicePath, std::string name, int fd, int driveKind);
  int ReadSectors(uint64_t first, uint32_t count);

  struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::string devicePath_;
  std::string name_;
  int fd_;
  int lockFd_ = -1;
  int driveKind_;
  DiskParams format_;
  // Transfers bypass the page cache, so they go through aligned buffers of one track.
  std::unique_ptr<uint8_t, FreeDeleter> writeBuffer_;
  std::unique_ptr<uint8_t, FreeDeleter> readBuffer_;
};

}  // namespace flopwrite
