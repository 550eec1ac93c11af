/*
 * Lets the host tests act through other processes and real block devices. RunInChild and
 * HoldingProcess fork children, so that a process other than the test takes locks and exclusive
 * opens. LoopDevice attaches images with losetup, detaches them with retries and waits for
 * partition nodes. OpenDescriptorCount lets a test check that a failed call closed whatever it
 * opened.
 */
#include "tests/host/host_test_support.h"

#include "tests/support/disk_image.h"
#include "tests/support/wait_until.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace sorvane::host::testing {

int RunInChild(const std::function<int()>& body) {
  // Buffered stdio output is flushed before fork, so the child does not write a second copy of it.
  std::fflush(nullptr);
  const pid_t pid = fork();
  // _exit skips atexit handlers, static destructors and stdio flushing in the child; only the low
  // eight bits of body's answer survive in the exit status.
  if (pid == 0) _exit(body());
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

HoldingProcess::HoldingProcess(const std::function<bool()>& take) {
  int ready[2];
  int release[2];
  if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(release, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::fflush(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    close(ready[0]);
    close(release[1]);
    // Whatever take opened stays open, and any lock on it stays held, until the child's _exit.
    const char answer = take() ? '1' : '0';
    (void)!write(ready[1], &answer, 1);
    char ignored;
    (void)!read(release[0], &ignored, 1);  // returns when the parent closes its end
    _exit(0);
  }
  // With the parent's copy of the write end closed, the read below gets end of file if the child
  // dies before answering, and holding_ stays false.
  close(ready[1]);
  close(release[0]);
  releaseFd_ = release[1];
  char answer = '0';
  holding_ = read(ready[0], &answer, 1) == 1 && answer == '1';
  close(ready[0]);
}

void HoldingProcess::Release() {
  // pid_ is reset below, so a second Release, or the destructor after an explicit Release, does
  // nothing.
  if (pid_ <= 0) return;
  close(releaseFd_);
  // Waiting for the child to exit means its locks are gone before Release returns, so the test's
  // next check sees the file free.
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
  holding_ = false;
}

HoldingProcess::~HoldingProcess() { Release(); }

std::optional<LoopDevice> LoopDevice::Attach(const std::string& image, const std::string& options, std::string* why) {
  if (geteuid() != 0) {
    *why = "loop devices need root";
    return std::nullopt;
  }
  int status = -1;
  std::string path = RunShell("losetup -f --show " + options + " " + Quote(image), &status);
  // losetup --show prints the device path and a newline; the output must start with /dev/loop, and
  // the trailing newline and spaces are then stripped.
  if (status != 0 || !path.starts_with("/dev/loop")) {
    *why = "losetup failed: " + path;
    return std::nullopt;
  }
  while (!path.empty() && (path.back() == '\n' || path.back() == ' ')) path.pop_back();
  return LoopDevice(path);
}

// Clearing the source's path keeps its destructor from detaching the device now owned here.
LoopDevice::LoopDevice(LoopDevice&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

LoopDevice& LoopDevice::operator=(LoopDevice&& other) noexcept {
  if (this != &other) {
    Detach();
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

LoopDevice::~LoopDevice() { Detach(); }

void LoopDevice::Detach() {
  if (path_.empty()) return;
  // Again while something still has the device open.
  WaitUntil(
      [&] {
        int status = -1;
        RunShell("losetup -d " + path_, &status);
        return status == 0;
      },
      kHungAfter, std::chrono::milliseconds(100));
  // The path is cleared either way, so later calls and the destructor do nothing.
  path_.clear();
}

std::string LoopDevice::PartitionNode(int number) {
  // For example, "/dev/loop3" and number 1 give the name "loop3p1" and the node "/dev/loop3p1".
  const std::string name = path_.substr(path_.rfind('/') + 1) + "p" + std::to_string(number);
  const std::string known = "/sys/class/block/" + name;
  const std::string node = path_ + "p" + std::to_string(number);
  struct stat st {};
  int ignored = 0;
  // partx -a asks the kernel to add the partitions of the device's table when /sys shows none yet.
  if (stat(known.c_str(), &st) != 0) RunShell("partx -a " + path_, &ignored);
  if (stat(known.c_str(), &st) != 0) return {};  // the kernel does not know the partition
  // The kernel knows it: its node comes, however long the machine takes to make it.
  if (!WaitUntil([&] { return stat(node.c_str(), &st) == 0 && S_ISBLK(st.st_mode); })) return {};
  return node;
}

int OpenDescriptorCount() {
  int count = 0;
  // The count includes ".", ".." and the descriptor opendir itself holds, a constant offset, so
  // only the difference between two calls means anything.
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
  }
  return count;
}

}  // namespace sorvane::host::testing
