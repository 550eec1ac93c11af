/*
 * Runs programs as child processes for the tests. RunProgram gathers standard output and error
 * together through one pipe; RunFlopwriteOnTerminal gives flopwrite a pseudo-terminal and keeps
 * typing a key once a prompt shows; RunFlopwriteIntoFullPipe shrinks the pipe so the program
 * blocks in a write and calls back while it is blocked. Each waits for the child and reports its
 * output and exit code, a signal death counting as 128 plus the signal. TempDir makes a scratch
 * directory and removes it with its contents on destruction.
 */
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "tests/support/wait_until.h"

namespace flopwrite_test {
namespace {

using Clock = std::chrono::steady_clock;

std::vector<char*> ArgvOf(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  // The pointers point into argv's strings, so argv must outlive the result; execvp needs the
  // closing null.
  for (const std::string& a : argv) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

[[noreturn]] void ExecInChild(const std::vector<std::string>& argv) {
  const char* path = std::getenv("PATH");
  // The sbin directories come first so mkfs.fat and fsck.fat are found; without a PATH,
  // /usr/bin:/bin is searched after them.
  const std::string searched = std::string("/usr/sbin:/sbin:") + (path != nullptr ? path : "/usr/bin:/bin");
  setenv("PATH", searched.c_str(), 1);
  std::vector<char*> args = ArgvOf(argv);
  execvp(args[0], args.data());
  // Reached only if exec failed; _exit skips the copied parent's exit handlers and stdio buffers.
  _exit(127);
}

int WaitExitCode(pid_t pid) {
  int status = 0;
  // Retries while interrupted by a signal.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // As shells report it: a child killed by SIGKILL gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

void ReadToEnd(int fd, std::string& output) {
  char buffer[4096];
  while (true) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // end of file, or EIO on a terminal whose other side is gone
    output.append(buffer, static_cast<std::size_t>(n));
  }
}

// Whether the process sleeps in a write to its standard output or error. One that runs, or waits for a
// core, shows no system call.
bool SleepsWritingOutput(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  std::string descriptor;
  // The first field of /proc/<pid>/syscall is the system call number, the second its first
  // argument, here the descriptor in hex.
  return in >> number >> descriptor && number == SYS_write && (descriptor == "0x1" || descriptor == "0x2");
}

std::vector<std::string> FlopwriteArgv(const std::vector<std::string>& args) {
  std::vector<std::string> argv{FLOPWRITE_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

// Fork with standard input from /dev/null and standard output and error into outFd.
pid_t SpawnWithOutput(const std::vector<std::string>& argv, int outFd, int otherFd) {
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Standard input reads end of file at once, so a prompt never waits on the test's own
    // terminal.
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    // The dup2 copies do not carry O_CLOEXEC, so the output descriptors survive exec.
    dup2(outFd, STDOUT_FILENO);
    dup2(outFd, STDERR_FILENO);
    close(otherFd);
    ExecInChild(argv);
  }
  return pid;
}

}  // namespace

ProcessResult RunProgram(const std::vector<std::string>& argv) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = SpawnWithOutput(argv, fds[1], fds[0]);
  // The parent's write end must close, or ReadToEnd never sees end of file.
  close(fds[1]);
  ProcessResult result;
  ReadToEnd(fds[0], result.output);
  close(fds[0]);
  result.exitCode = WaitExitCode(pid);
  return result;
}

ProcessResult RunFlopwrite(const std::vector<std::string>& args) { return RunProgram(FlopwriteArgv(args)); }

ProcessResult RunFlopwriteOnTerminal(const std::vector<std::string>& args, const std::string& prompt, char key) {
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) throw std::runtime_error("forkpty failed");
  if (pid == 0) ExecInChild(FlopwriteArgv(args));

  ProcessResult result;
  // Set a second back so the first key can be sent as soon as the prompt shows.
  auto lastKey = Clock::now() - std::chrono::seconds(1);
  const auto deadline = Clock::now() + kHungAfter;
  while (Clock::now() < deadline) {
    pollfd p{master, POLLIN, 0};
    // A 50 ms poll lets the deadline and the key timing be checked while the program is silent.
    if (poll(&p, 1, 50) > 0) {
      char buffer[4096];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // EIO: the program has ended
      result.output.append(buffer, static_cast<std::size_t>(n));
    }
    const std::size_t found = result.output.find(prompt);
    // A key of 0 only collects output until the program ends or the deadline passes.
    if (key == 0 || found == std::string::npos) continue;
    // The program drops keys typed before it asks (and a key typed before it turns echo off comes back
    // as output): answer again until it ends or writes, however long it takes to come to the question.
    const bool movedOn = result.output.find("percent written", found) != std::string::npos;
    // The key is typed again every 200 ms until "percent written" follows the prompt.
    if (!movedOn && Clock::now() - lastKey > std::chrono::milliseconds(200)) {
      if (write(master, &key, 1) != 1) break;
      lastKey = Clock::now();
    }
  }
  // Killed on timeout so WaitExitCode cannot block; the exit code is then 137.
  if (Clock::now() >= deadline) kill(pid, SIGKILL);
  close(master);
  result.exitCode = WaitExitCode(pid);
  return result;
}

std::size_t SmallestPipeBytes() {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  // Asking for one byte gives the kernel's smallest pipe; F_GETPIPE_SZ reads back the size it
  // chose.
  fcntl(fds[1], F_SETPIPE_SZ, 1);
  const int size = fcntl(fds[1], F_GETPIPE_SZ);
  close(fds[0]);
  close(fds[1]);
  return static_cast<std::size_t>(size);
}

ProcessResult RunFlopwriteIntoFullPipe(const std::vector<std::string>& args,
                                       const std::function<void(pid_t)>& whileBlocked, std::size_t* pipeBytes) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  fcntl(fds[1], F_SETPIPE_SZ, 1);
  const std::size_t capacity = static_cast<std::size_t>(fcntl(fds[1], F_GETPIPE_SZ));
  if (pipeBytes != nullptr) *pipeBytes = capacity;
  const pid_t pid = SpawnWithOutput(FlopwriteArgv(args), fds[1], fds[0]);
  close(fds[1]);

  // Stuck: the pipe is (all but) full, and the program sleeps in a write to it.
  const bool stuck = WaitUntil(
      [&] {
        int queued = 0;
        ioctl(fds[0], FIONREAD, &queued);
        // FIONREAD counts the queued bytes; 64 bytes of slack allow a pipe not quite full while
        // the program sleeps in write.
        return static_cast<std::size_t>(queued) + 64 >= capacity && SleepsWritingOutput(pid);
      },
      kHungAfter, std::chrono::milliseconds(20));
  // If the program never gets stuck before kHungAfter, whileBlocked is not called and output is
  // simply read.
  if (stuck) whileBlocked(pid);
  ProcessResult result;
  // Draining the pipe lets the blocked program continue to its end.
  ReadToEnd(fds[0], result.output);
  close(fds[0]);
  result.exitCode = WaitExitCode(pid);
  return result;
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/flopwrite-test-XXXXXX";
  // mkdtemp replaces the XXXXXX in place, so pattern then holds the created path.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload never throws, so the destructor cannot throw.
  std::filesystem::remove_all(dir_, ignored);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Checked after the write, so both a failed open and a failed write throw.
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

}  // namespace flopwrite_test
