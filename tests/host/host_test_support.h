// Temporary directories, sparse images, commands, loop devices and helper processes for the host tests.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sorvane::host::testing {

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A sparse file of the given size.
void MakeSparseImage(const std::string& path, uint64_t bytes);
uint64_t FileSize(const std::string& path);
std::vector<uint8_t> ReadBytes(const std::string& path, uint64_t offset, std::size_t count);
void WriteBytes(const std::string& path, uint64_t offset, const std::vector<uint8_t>& bytes);

// Single-quoted for the shell.
std::string Quoted(const std::string& text);

struct CommandResult {
  int Status = -1;  // the exit status, -1 when it did not exit normally
  std::string Output;  // standard output and standard error together
};
CommandResult RunCommand(const std::string& command);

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
