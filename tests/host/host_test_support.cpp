#include "tests/host/host_test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace sorvane::host::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "sorvane-host-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void MakeSparseImage(const std::string& path, uint64_t bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(bytes)) != 0) throw std::runtime_error("cannot make " + path);
  close(fd);
}

uint64_t FileSize(const std::string& path) { return std::filesystem::file_size(path); }

std::vector<uint8_t> ReadBytes(const std::string& path, uint64_t offset, std::size_t count) {
  std::vector<uint8_t> bytes(count);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const ssize_t got = fd < 0 ? -1 : pread(fd, bytes.data(), count, static_cast<off_t>(offset));
  if (fd >= 0) close(fd);
  bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
  return bytes;
}

void WriteBytes(const std::string& path, uint64_t offset, const std::vector<uint8_t>& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  const bool ok = fd >= 0 && pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) ==
                                 static_cast<ssize_t>(bytes.size());
  if (fd >= 0) close(fd);
  if (!ok) throw std::runtime_error("cannot write " + path);
}

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

CommandResult RunCommand(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 4096> chunk;
  std::size_t got;
  while ((got = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) result.Output.append(chunk.data(), got);
  const int status = pclose(pipe);
  result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

int RunInChild(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t pid = fork();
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
    const char answer = take() ? '1' : '0';
    (void)!write(ready[1], &answer, 1);
    char ignored;
    (void)!read(release[0], &ignored, 1);  // returns when the parent closes its end
    _exit(0);
  }
  close(ready[1]);
  close(release[0]);
  releaseFd_ = release[1];
  char answer = '0';
  holding_ = read(ready[0], &answer, 1) == 1 && answer == '1';
  close(ready[0]);
}

void HoldingProcess::Release() {
  if (pid_ <= 0) return;
  close(releaseFd_);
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
  const CommandResult attached = RunCommand("losetup -f --show " + options + " " + Quoted(image));
  if (attached.Status != 0 || !attached.Output.starts_with("/dev/loop")) {
    *why = "losetup failed: " + attached.Output;
    return std::nullopt;
  }
  std::string path = attached.Output;
  while (!path.empty() && (path.back() == '\n' || path.back() == ' ')) path.pop_back();
  return LoopDevice(path);
}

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
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (RunCommand("losetup -d " + path_).Status == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  path_.clear();
}

std::string LoopDevice::PartitionNode(int number) {
  const std::string node = path_ + "p" + std::to_string(number);
  struct stat st {};
  if (stat(node.c_str(), &st) != 0) RunCommand("partx -a " + path_);
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (stat(node.c_str(), &st) == 0 && S_ISBLK(st.st_mode)) return node;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return {};
}

int OpenDescriptorCount() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
  }
  return count;
}

}  // namespace sorvane::host::testing
