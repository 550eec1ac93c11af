// The volume locks the engine holds, by token.
#pragma once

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
  int Lock(const std::string& diskPath, uint32_t start, uint32_t count, int* token);
  // Lets go of the lock; an unknown token is ignored.
  void Unlock(int token);

 private:
  struct Held {
    bool Image = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    // Two volumes of one image share its lock: a second lock of our own would conflict with the first.
    std::shared_ptr<std::vector<UniqueFd>> Descriptors;
  };
  int Keep(Held held);

  std::vector<std::optional<Held>> slots_;
};

}  // namespace sorvane::host
