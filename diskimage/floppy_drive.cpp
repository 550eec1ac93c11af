/*
 * Opens a floppy device without waiting for a diskette and past the page cache, learns the drive
 * kind from the driver's drive parameters, and answers each DisketteDrive call: the lock is a
 * second, exclusive open; formats are set with FDSETPRM and dropped with FDCLRPRM; tracks are
 * formatted with FDFMTBEG, FDFMTTRK and FDFMTEND and read back. format_ holds the format last set,
 * and FormatTrack finds a track's sectors by it, so SetMediaParams must come first.
 */
#include "diskimage/floppy_drive.h"

#include <fcntl.h>
#include <linux/fd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "diskimage/boot_sector.h"
#include "diskimage/fd_io.h"
#include "diskimage/floppy_geometry.h"

namespace flopwrite {
namespace {

// 64 sectors are 32768 bytes; the longest track in the format table has 36 sectors.
constexpr std::size_t kTrackBufferBytes = 64 * kSectorBytes;  // the longest track there is, and more
// O_DIRECT transfers need aligned buffers; 32768 bytes is a whole multiple of 4096, as
// aligned_alloc requires.
constexpr std::size_t kAlignment = 4096;

// Answers null when memory runs out; Open checks both buffers.
uint8_t* AlignedTrackBuffer() { return static_cast<uint8_t*>(std::aligned_alloc(kAlignment, kTrackBufferBytes)); }

// Access to the drive even without a diskette in it, past the page cache.
constexpr int kOpenFlags = O_NDELAY | O_DIRECT | O_CLOEXEC;

}  // namespace

FloppyDrive::OpenResult FloppyDrive::Open(const std::string& devicePath, const std::string& name,
                                          std::unique_ptr<FloppyDrive>& out, std::string& problem) {
  // A write-protected diskette still opens for writing here; its writes fail with EROFS.
  const int fd = ::open(devicePath.c_str(), O_RDWR | kOpenFlags);
  // The open failure's text is handed back as the problem.
  if (fd < 0) {
    problem = std::strerror(errno);
    return OpenResult::kNoDrive;
  }
  floppy_drive_params drive {};
  // FDGETDRVPRM fails on a device the floppy driver does not serve.
  if (ioctl(fd, FDGETDRVPRM, &drive) != 0) {
    ::close(fd);
    problem = "a block device that is not a diskette drive";
    return OpenResult::kNotFloppy;
  }
  uint8_t deviceType = 0;
  // A drive kind that maps to no device type means the driver has no drive at that position.
  if (!DeviceTypeOfDrive(drive.cmos, deviceType)) {
    ::close(fd);
    problem = "the floppy driver reports no drive there";
    return OpenResult::kNoDrive;
  }
  // The constructor is private, hence new; from here the object owns fd.
  out.reset(new FloppyDrive(devicePath, name, fd, drive.cmos));
  if (!out->writeBuffer_ || !out->readBuffer_) {
    // Resetting runs the destructor, which closes fd.
    out.reset();
    problem = "no memory for its track buffers";
    return OpenResult::kNoDrive;
  }
  return OpenResult::kOpened;
}

FloppyDrive::FloppyDrive(std::string devicePath, std::string name, int fd, int driveKind)
    : devicePath_(std::move(devicePath)),
      name_(std::move(name)),
      fd_(fd),
      driveKind_(driveKind),
      writeBuffer_(AlignedTrackBuffer()),
      readBuffer_(AlignedTrackBuffer()) {}

FloppyDrive::~FloppyDrive() {
  Unlock();
  ::close(fd_);
}

int FloppyDrive::Lock() {
  // An exclusive open fails while the diskette is mounted or another program holds the drive.
  lockFd_ = ::open(devicePath_.c_str(), O_RDONLY | O_EXCL | kOpenFlags);
  // Every failed exclusive open is taken as a lock violation, whatever the errno.
  return lockFd_ >= 0 ? 0 : kErrLockViolation;
}

void FloppyDrive::Unlock() {
  // Setting -1 makes a second Unlock, as from the destructor after the session's, do nothing.
  if (lockFd_ >= 0) ::close(lockFd_);
  lockFd_ = -1;
}

int FloppyDrive::RecommendedParams(DiskParams& params) {
  const FormatRow* native = NativeFormatOfDrive(driveKind_);
  uint8_t deviceType = 0;
  if (native == nullptr || !DeviceTypeOfDrive(driveKind_, deviceType)) return kErrNotReady;
  params = ParamsFromRow(*native, deviceType);
  return 0;
}

int FloppyDrive::ReadSectors(uint64_t first, uint32_t count) {
  const std::size_t bytes = std::size_t{count} * kSectorBytes;
  // A request larger than the track buffer is refused, not read past it.
  if (bytes > kTrackBufferBytes) return kErrSectorNotFound;
  // The byte offset is the sector times 512: sector 18 starts at byte 9216.
  const int err = ReadAll(fd_, readBuffer_.get(), bytes, first * kSectorBytes);
  if (err == 0) return 0;
  // No diskette answers not ready, a read past the end sector not found, any other error a read
  // fault.
  if (err == ENOMEDIUM || err == ENXIO) return kErrNotReady;
  return err == ENOSPC ? kErrSectorNotFound : kErrReadFault;
}

int FloppyDrive::MediaParams(DiskParams& params) {
  const int err = ReadSectors(0, 1);
  // Only a missing diskette is passed on; any other read failure falls through to kErrNotDosDisk.
  if (err == kErrNotReady) return err;
  // An unreadable diskette is taken as unformatted: formatting will tell.
  DiskParams found;
  // found starts as the drive's recommended format, device type included.
  RecommendedParams(found);
  if (err != 0 || !ReadBootSectorParams(readBuffer_.get(), found)) return kErrNotDosDisk;
  params = found;
  return 0;
}

int FloppyDrive::SetMediaParams(const DiskParams& params) {
  // The geometry is copied field by field into the driver's floppy_struct.
  const FloppyGeometry g = GeometryFor(driveKind_, params);
  floppy_struct geometry {};
  geometry.size = g.size;
  geometry.sect = g.sect;
  geometry.head = g.head;
  geometry.track = g.track;
  geometry.stretch = g.stretch;
  geometry.gap = g.gap;
  geometry.rate = g.rate;
  geometry.spec1 = g.spec1;
  geometry.fmt_gap = g.fmtGap;
  if (ioctl(fd_, FDSETPRM, &geometry) != 0) return WriteErrorFromErrno(errno);
  // Kept only on success; FormatTrack locates its read-back with it.
  format_ = params;
  return 0;
}

int FloppyDrive::RestoreParams() {
  // Back to the driver's own detection of the diskette's format.
  return ioctl(fd_, FDCLRPRM) == 0 ? 0 : WriteErrorFromErrno(errno);
}

int FloppyDrive::FormatTrack(uint16_t cylinder, uint16_t head) {
  format_descr track {};
  track.head = head;
  track.track = cylinder;
  // Begin, format, end in that order; the errno of the first that fails is answered.
  if (ioctl(fd_, FDFMTBEG) != 0 || ioctl(fd_, FDFMTTRK, &track) != 0 || ioctl(fd_, FDFMTEND) != 0) {
    return WriteErrorFromErrno(errno);
  }
  // Track order is cylinder, then head: cylinder 5, head 1 of the 1.44M format starts at (5 × 2 +
  // 1) × 18 = 198.
  const uint64_t first = (uint64_t{cylinder} * format_.heads + head) * format_.sectorsPerTrack;
  // Reading the whole track back checks the formatting; the data read is not used.
  return ReadSectors(first, format_.sectorsPerTrack);
}

int FloppyDrive::WriteSectors(uint32_t first, uint32_t count, const uint8_t* data) {
  const std::size_t bytes = std::size_t{count} * kSectorBytes;
  if (bytes > kTrackBufferBytes) return kErrSectorNotFound;
  // The caller's data may not be aligned for O_DIRECT, so it goes through the aligned buffer.
  std::memcpy(writeBuffer_.get(), data, bytes);
  const int err = WriteAll(fd_, writeBuffer_.get(), bytes, uint64_t{first} * kSectorBytes);
  return err == 0 ? 0 : WriteErrorFromErrno(err);
}

int FloppyDrive::VerifySectors(uint32_t first, uint32_t count, const uint8_t* data) {
  const int err = ReadSectors(first, count);
  if (err != 0) return err;
  // Compares all count sectors; any difference is a data error.
  return std::memcmp(readBuffer_.get(), data, std::size_t{count} * kSectorBytes) == 0 ? 0 : kErrDataError;
}

int FloppyDrive::Refresh() {
  // fsync puts the writes on the diskette, then FDFLUSH has the driver let go of what it holds of
  // the diskette; a failure of either is mapped as a write error.
  if (fsync(fd_) != 0 || ioctl(fd_, FDFLUSH) != 0) return WriteErrorFromErrno(errno);
  return 0;
}

}  // namespace flopwrite
