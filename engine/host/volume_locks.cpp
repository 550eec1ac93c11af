/*
 * Hands out integer tokens for disk locks. A block device is locked either through O_EXCL
 * partition descriptors from LockPartitionRange or through a non-blocking flock on the whole
 * device. Any other file goes through LockImage, which reuses the descriptors of an image already
 * held when the device and inode match. Each lock lives in a slot of slots_ whose index is its
 * token, and Keep reuses the first empty slot. Partition descriptors drop the kernel's cache
 * before closing. Image descriptors close only when the last slot sharing them is reset.
 */
#include "engine/host/volume_locks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

#include "engine/api/result_codes.h"
#include "engine/host/errno_codes.h"
#include "engine/host/image_lock.h"
#include "engine/host/partition_lock.h"

namespace sorvane::host {

int VolumeLocks::Lock(const std::string& diskPath, uint32_t start, uint32_t count, int* token) {
  struct stat st {};
  if (stat(diskPath.c_str(), &st) != 0) return DeviceCodeFromErrno(errno, false);

  Held held;
  held.DiskPath = diskPath;
  held.Descriptors = std::make_shared<std::vector<UniqueFd>>();
  if (S_ISBLK(st.st_mode)) {
    // On failure LockPartitionRange leaves nothing open, so held is dropped and no slot is taken.
    const int code = LockPartitionRange(diskPath, start, count, held.Descriptors.get());
    if (code != kOk) return code;
    *token = Keep(std::move(held));
    return kOk;
  }

  return LockImage(diskPath, st, std::move(held), token);
}

int VolumeLocks::LockWholeDisk(const std::string& diskPath, int* token) {
  struct stat st {};
  if (stat(diskPath.c_str(), &st) != 0) return DeviceCodeFromErrno(errno, false);
  Held held;
  held.DiskPath = diskPath;
  held.Descriptors = std::make_shared<std::vector<UniqueFd>>();
  if (!S_ISBLK(st.st_mode)) return LockImage(diskPath, st, std::move(held), token);
  UniqueFd fd(open(diskPath.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return DeviceCodeFromErrno(errno, false);
  // LOCK_NB makes a flock held elsewhere fail at once instead of waiting, and fd closes on return.
  if (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) return kCannotLock;
  held.WholeDisk = true;
  held.Descriptors->push_back(std::move(fd));
  *token = Keep(std::move(held));
  return kOk;
}

int VolumeLocks::LockImage(const std::string& diskPath, const struct stat& st, Held held, int* token) {
  held.Image = true;
  held.Device = st.st_dev;
  held.Inode = st.st_ino;
  for (const std::optional<Held>& slot : slots_) {
    if (slot && slot->Image && slot->Device == st.st_dev && slot->Inode == st.st_ino) {
      // A second volume of the same image shares the first one's descriptors, so the file is not
      // locked again.
      held.Descriptors = slot->Descriptors;
      *token = Keep(std::move(held));
      return kOk;
    }
  }
  const int code = LockImageFile(diskPath, held.Descriptors.get());
  if (code != kOk) return code;
  *token = Keep(std::move(held));
  return kOk;
}

void VolumeLocks::Unlock(int token) {
  if (token < 0 || static_cast<std::size_t>(token) >= slots_.size() || !slots_[token]) return;
  // Image and whole-disk descriptors are closed by reset() alone, without dropping the cache.
  if (!slots_[token]->Image && !slots_[token]->WholeDisk) CloseForgetting(slots_[token]->Descriptors.get());
  slots_[token].reset();
}

void VolumeLocks::LetGoOfPartitions(const std::string& diskPath) {
  for (std::optional<Held>& slot : slots_) {
    if (slot && !slot->Image && !slot->WholeDisk && slot->DiskPath == diskPath) CloseForgetting(slot->Descriptors.get());
  }
}

void VolumeLocks::CloseForgetting(std::vector<UniqueFd>* partitions) {
  for (const UniqueFd& fd : *partitions) ForgetCachedSectors(fd.Get());
  partitions->clear();
}

int VolumeLocks::Keep(Held held) {
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (!slots_[i]) {
      slots_[i] = std::move(held);
      return static_cast<int>(i);
    }
  }
  slots_.push_back(std::move(held));
  return static_cast<int>(slots_.size() - 1);
}

}  // namespace sorvane::host
