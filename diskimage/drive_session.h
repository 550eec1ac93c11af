// The target drive for the length of a run: locked, its recommended format saved, the working format
// set for writing, and on every way out unlocked with its saved format given back.
#pragma once

#include <memory>

#include "diskimage/diskette_drive.h"

namespace flopwrite {

class DriveSession {
 public:
  explicit DriveSession(std::unique_ptr<DisketteDrive> drive) : drive_(std::move(drive)) {}
  ~DriveSession();
  DriveSession(const DriveSession&) = delete;
  DriveSession& operator=(const DriveSession&) = delete;

  DisketteDrive& Drive() { return *drive_; }
  int Lock();
  // Saves the recommended format and starts the working one from it; unless the diskette is to be
  // formatted, the working format becomes the diskette's own, whose failure is answered.
  int QueryDeviceParams(bool format);
  // Sets the working format on the drive for the diskette.
  int SetFormatParams();
  // Gives the drive its saved format back once the working one was set.
  int RestoreDeviceParams();

  const DiskParams& Recommended() const { return saved_; }
  DiskParams& Working() { return working_; }

 private:
  std::unique_ptr<DisketteDrive> drive_;
  DiskParams saved_;
  DiskParams working_;
  bool locked_ = false;
  bool savedValid_ = false;
  bool changed_ = false;
};

}  // namespace flopwrite
