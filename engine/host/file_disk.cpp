#include "engine/host/file_disk.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "engine/api/result_codes.h"
#include "engine/host/errno_codes.h"
#include "engine/base/sector_bytes.h"

namespace sorvane::host {
namespace {

constexpr uint64_t kMaxSectors = 0xFFFFFFFFu;

bool IsDiskKind(mode_t mode) { return S_ISREG(mode) || S_ISBLK(mode); }

[[nodiscard]] int Refuse(const std::string& path, const char* reason, int code) {
  ReportDiskProblem(path.c_str(), reason);
  return code;
}

[[nodiscard]] int RefuseErrno(const std::string& path, int error) {
  return Refuse(path, std::strerror(error), DeviceCodeFromErrno(error, false));
}

// The disk's size in bytes, or a code after a refusal.
[[nodiscard]] int DiskBytes(const std::string& path, int fd, const struct stat& st, uint64_t* bytes) {
  if (S_ISREG(st.st_mode)) {
    *bytes = static_cast<uint64_t>(st.st_size);
    return kOk;
  }
  int logicalSectorBytes = 0;
  if (ioctl(fd, BLKSSZGET, &logicalSectorBytes) != 0) return RefuseErrno(path, errno);
  if (logicalSectorBytes != static_cast<int>(kSectorBytes)) {
    char reason[128];
    std::snprintf(reason, sizeof reason, "has %d-byte sectors; only 512-byte sectors are supported",
                  logicalSectorBytes);
    return Refuse(path, reason, kNotSupported);
  }
  if (ioctl(fd, BLKGETSIZE64, bytes) != 0) return RefuseErrno(path, errno);
  return kOk;
}

// Moves count sectors from sector first with call (pread or pwrite) until all of them moved: the system
// may move fewer bytes than asked, and a signal may interrupt the call.
template <typename Byte, typename Call>
[[nodiscard]] int TransferAll(uint32_t first, uint32_t count, Byte* buffer, bool writing, Call call) {
  uint64_t offset = uint64_t{first} * kSectorBytes;
  uint64_t left = uint64_t{count} * kSectorBytes;
  while (left > 0) {
    const ssize_t done = call(buffer, left, offset);
    if (done < 0) {
      if (errno == EINTR) continue;
      return DeviceCodeFromErrno(errno, writing);
    }
    // Nothing moved: a read met the end of a disk that became shorter than it was when opened.
    if (done == 0) return writing ? kWriteFault : kSectorNotFound;
    buffer += done;
    offset += static_cast<uint64_t>(done);
    left -= static_cast<uint64_t>(done);
  }
  return kOk;
}

}  // namespace

int FileDisk::Open(const std::string& path, std::unique_ptr<FileDisk>* out) {
  out->reset();
  // Look before opening: opening some character devices has effects of its own.
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return RefuseErrno(path, errno);
  if (!IsDiskKind(st.st_mode)) return Refuse(path, "not a disk image file or a block device", kUnknownUnit);

  bool readOnly = false;
  UniqueFd fd(open(path.c_str(), O_RDWR | O_CLOEXEC));
  if (!fd && (errno == EROFS || errno == EACCES || errno == EPERM)) {
    fd.Reset(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    readOnly = true;
  }
  if (!fd) return RefuseErrno(path, errno);
  if (fstat(fd.Get(), &st) != 0) return RefuseErrno(path, errno);
  if (!IsDiskKind(st.st_mode)) return Refuse(path, "not a disk image file or a block device", kUnknownUnit);

  uint64_t bytes = 0;
  if (const int code = DiskBytes(path, fd.Get(), st, &bytes); code != kOk) return code;
  const uint64_t sectors = bytes / kSectorBytes;
  if (sectors > kMaxSectors) {
    char reason[128];
    std::snprintf(reason, sizeof reason, "has %" PRIu64 " sectors; at most 4294967295 are supported", sectors);
    return Refuse(path, reason, kNotSupported);
  }
  out->reset(new FileDisk(std::move(fd), static_cast<uint32_t>(sectors), S_ISBLK(st.st_mode), readOnly));
  return kOk;
}

bool FileDisk::Inside(uint32_t first, uint32_t count) const {
  return static_cast<uint64_t>(first) + count <= sectorCount_;
}

int FileDisk::Read(uint32_t first, uint32_t count, uint8_t* buffer) {
  if (!Inside(first, count)) return kSectorNotFound;
  return TransferAll(first, count, buffer, false, [this](uint8_t* at, uint64_t bytes, uint64_t offset) {
    return pread(fd_.Get(), at, bytes, static_cast<off_t>(offset));
  });
}

int FileDisk::Write(uint32_t first, uint32_t count, const uint8_t* buffer) {
  if (readOnly_) return kWriteProtected;
  if (!Inside(first, count)) return kSectorNotFound;
  const int code = TransferAll(first, count, buffer, true, [this](const uint8_t* at, uint64_t bytes, uint64_t offset) {
    return pwrite(fd_.Get(), at, bytes, static_cast<off_t>(offset));
  });
  if (code != kOk) return code;
  // The caller orders its writes by this answer, so the sectors must be on stable storage first.
  while (fdatasync(fd_.Get()) != 0) {
    if (errno != EINTR) return DeviceCodeFromErrno(errno, true);
  }
  return kOk;
}

}  // namespace sorvane::host
