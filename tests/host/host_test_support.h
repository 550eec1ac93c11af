// Helper processes and loop devices for the host tests; temporary directories, images and commands come
// from tests/support/disk_image.h.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

namespace sorvane::host::testing {

// Runs body in a child process and answers its exit status (-1 when it did not exit normally).
int RunInChild(const std::function<int()>& body);

// A child process that takes something (a lock, an exclusive open) and keeps it until Release or the
// end of the object.
class HoldingProcess {
 public:
  // take runs in the child and answers whether it got what it wanted.
  explicit HoldingProcess(const std::function<bool()>& take);
  ~HoldingProcess();
  HoldingProcess(const HoldingProcess&) = delete;
  HoldingProcess& operator=(const HoldingProcess&) = delete;
  bool Holding() const { return holding_; }
  void Release();

 private:
  pid_t pid_ = -1;
  int releaseFd_ = -1;
  bool holding_ = false;
};

// A loop device over an image, detached at the end. Attach answers nullopt (with the reason) where
// loop devices cannot be set up, so that the test can be skipped.
class LoopDevice {
 public:
  static std::optional<LoopDevice> Attach(const std::string& image, const std::string& options, std::string* why);
  LoopDevice(LoopDevice&& other) noexcept;
  LoopDevice& operator=(LoopDevice&& other) noexcept;
  ~LoopDevice();
  void Detach();
  const std::string& Path() const { return path_; }
  // Makes the kernel know the partitions of the image's table (the kernel may not read it itself) and
  // answers the node of partition number, or an empty string.
  std::string PartitionNode(int number);

 private:
  explicit LoopDevice(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

// The number of open descriptors of this process.
int OpenDescriptorCount();

}  // namespace sorvane::host::testing
