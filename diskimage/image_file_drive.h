// A diskette image file as the target: it takes any format; formatting fills each track with the format
// byte and gives the file the size of the format; a file without write permission is a write-protected
// diskette; a file that is missing is made, and taken away again when the run fails.
#pragma once

#include <memory>
#include <string>

#include "diskimage/diskette_drive.h"

namespace flopwrite {

inline constexpr uint8_t kFormatFillByte = 0xF6;

class ImageFileDrive : public DisketteDrive {
 public:
  // Opens (or makes) the regular file at path; null when that fails, and problem says why.
  static std::unique_ptr<ImageFileDrive> Open(const std::string& path, std::string& problem);
  ~ImageFileDrive() override;

  std::string Name() const override { return path_; }
  int Lock() override;
  void Unlock() override;
  int RecommendedParams(DiskParams& params) override;
  int MediaParams(DiskParams& params) override;
  int SetMediaParams(const DiskParams& params) override;
  int RestoreParams() override { return 0; }
  int FormatTrack(uint16_t cylinder, uint16_t head) override;
  int WriteSectors(uint32_t first, uint32_t count, const uint8_t* data) override;
  int VerifySectors(uint32_t first, uint32_t count, const uint8_t* data) override;
  int Refresh() override;
  void Abandon() override;

 private:
  ImageFileDrive(std::string path, int fd, bool writeProtected, bool created);
  int WriteAt(uint64_t offset, const uint8_t* data, std::size_t bytes);
  int CompareAt(uint64_t offset, const uint8_t* data, std::size_t bytes);
  bool InFormat(uint64_t firstSector, uint64_t count) const;

  std::string path_;
  int fd_;
  bool writeProtected_;
  bool created_;
  bool locked_ = false;
  bool sized_ = false;
  DiskParams format_;
};

// Whether a loop device maps the file (the diskette is then mounted, or in use as a disk).
bool LoopDeviceMapsFile(int fd, const std::string& sysBlockDir = "/sys/block");

}  // namespace flopwrite
