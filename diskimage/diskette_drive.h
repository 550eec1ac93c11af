// A target that flopwrite writes a diskette image onto: a diskette drive, or a diskette image file.
// Every operation answers 0 or a system error code; a failed write ends the run with that code.
#pragma once

#include <cstdint>
#include <string>

#include "diskimage/diskette_formats.h"

namespace flopwrite {

inline constexpr int kErrWriteProtect = 19;
inline constexpr int kErrNotReady = 21;
inline constexpr int kErrDataError = 23;  // read-back after a write or format did not compare
inline constexpr int kErrNotDosDisk = 26;
inline constexpr int kErrSectorNotFound = 27;
inline constexpr int kErrWriteFault = 29;
inline constexpr int kErrReadFault = 30;
inline constexpr int kErrGeneralFailure = 31;
inline constexpr int kErrLockViolation = 33;

// The error code for an errno value of a failed write.
int WriteErrorFromErrno(int err);

class DisketteDrive {
 public:
  virtual ~DisketteDrive() = default;
  // The drive letter or the file, as named in the warning.
  virtual std::string Name() const = 0;
  // Takes the drive for this program alone; fails while a file system on it is mounted or another
  // program holds it.
  virtual int Lock() = 0;
  virtual void Unlock() = 0;
  // The format the drive is made for, with its device type.
  virtual int RecommendedParams(DiskParams& params) = 0;
  // The format of the diskette in the drive; kErrNotDosDisk when it holds no readable DOS diskette.
  virtual int MediaParams(DiskParams& params) = 0;
  // The format to format and write the diskette in.
  virtual int SetMediaParams(const DiskParams& params) = 0;
  virtual int RestoreParams() = 0;
  // Formats one track of the format set, and reads it back.
  virtual int FormatTrack(uint16_t cylinder, uint16_t head) = 0;
  virtual int WriteSectors(uint32_t first, uint32_t count, const uint8_t* data) = 0;
  // Reads the sectors back and compares them with data.
  virtual int VerifySectors(uint32_t first, uint32_t count, const uint8_t* data) = 0;
  // Puts everything written on the diskette and lets the system read the diskette afresh.
  virtual int Refresh() = 0;
  // The run failed: take back what only this run made.
  virtual void Abandon() {}
};

}  // namespace flopwrite
