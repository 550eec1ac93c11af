// The volume locks the engine holds, by token.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/host/unique_fd.h"

namespace sorvane::host {

class VolumeLocks {
 public:
  // Locks [start, start + count) of the disk at diskPath: partitions of a block device, or the whole
  // image file. 0 with a token, 27 in use, 38 running from it, 43 when the disk is gone.
  [[nodiscard]] int Lock(const std::string& diskPath, uint32_t start, uint32_t count, int* token);
  // Holds the whole disk at diskPath against the other programs that change disks: the image file's locks
  // (shared with the volume locks of the same image), or a flock on the whole-disk block device, which
  // the system's own disk tools honour. 0 with a token, 27 when another holds it.
  [[nodiscard]] int LockWholeDisk(const std::string& diskPath, int* token);
  // Lets go of the lock; an unknown token is ignored.
  void Unlock(int token);
  // Closes what we hold open of the partitions of the block device at diskPath, whose table is about
  // to be read again: the kernel refuses while any partition is open, our own locks included. The
  // tokens stay valid and are unlocked as usual.
  void LetGoOfPartitions(const std::string& diskPath);

 private:
  struct Held {
    std::string DiskPath;
    bool Image = false;
    bool WholeDisk = false;  // a block device's flock, kept while its partitions are let go of
    dev_t Device = 0;
    ino_t Inode = 0;
    // Two volumes of one image share its lock: a second lock of our own would conflict with the first.
    std::shared_ptr<std::vector<UniqueFd>> Descriptors;
  };
  int Keep(Held held);
  [[nodiscard]] int LockImage(const std::string& diskPath, const struct ::stat& st, Held held, int* token);
  static void CloseForgetting(std::vector<UniqueFd>* partitions);

  std::vector<std::optional<Held>> slots_;
};

}  // namespace sorvane::host
