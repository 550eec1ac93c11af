/*
 * Runs the kvsorvt under test as a child, either on a pseudo-terminal a test reads and types into
 * (TerminalRun) or on three pipes fed with fixed input (RunWithInput). TerminalRun keeps all the
 * program printed, without carriage returns, in screen_, and WaitFor searches only after its last
 * match, so that successive waits step through the output in order. Pump is the one place output
 * is read; the other methods pump first so that nothing printed before them is lost. Each wait has
 * a deadline, and a child still running at the end is killed.
 */
#include "tests/support/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds to the deadline, never below 0, so it can go straight to poll.
int MsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Runs in the child after fork: argv is built from copies because execv wants mutable strings;
// TERM and KVPIPE are set before the caller's variables, which can override both. If execv fails,
// _exit ends the child with 127 without running the parent's exit handlers.
[[noreturn]] void Exec(const std::vector<std::string>& args, const Environment& environment = {}) {
  std::vector<char*> argv;
  std::string program = ProgramPath();
  argv.push_back(program.data());
  std::vector<std::string> copy = args;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  setenv("TERM", "dumb", 1);
  unsetenv("KVPIPE");
  for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
  execv(program.c_str(), argv.data());
  _exit(127);
}

// -2 for a child ended by a signal, kept apart from -1, which means still running.
int DecodeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return -2;
}

// Waits for the child without hanging: -1 when it is still running at the deadline.
int Reap(pid_t pid, Clock::time_point deadline) {
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return DecodeStatus(status);
    if (MsLeft(deadline) == 0) return -1;
    usleep(10000);
  }
}

}  // namespace

TerminalRun::TerminalRun(const std::vector<std::string>& args) {
  winsize size{};
  size.ws_row = 50;
  size.ws_col = 132;
  // A 50-row, 132-column terminal; the child gets it as its standard input, output and error.
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  if (pid_ == 0) Exec(args);
}

TerminalRun::~TerminalRun() {
  // A child not seen to exit is killed and reaped, so it does not outlive the test.
  if (exitCode_ == -1 && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

void TerminalRun::Type(const std::string& keys) {
  // One byte at a time, as a user types: the program reads single keys.
  for (char c : keys) {
    if (write(master_, &c, 1) != 1) return;
    // Reads up to 5 ms of output after each key, so that the child's answers arrive between keys.
    Pump(5);
  }
}

void TerminalRun::Pump(int waitMs) {
  if (master_ < 0) return;
  pollfd p{master_, POLLIN, 0};
  // Waits up to waitMs for the first data only, then drains what is ready without waiting; a read
  // of 0 or an error, as when the child closes the terminal, ends it.
  while (poll(&p, 1, waitMs) > 0) {
    char buffer[4096];
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return;
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] != '\r') screen_.push_back(buffer[i]);
    }
    waitMs = 0;
  }
}

bool TerminalRun::WaitFor(const std::string& text, int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Starting at matched_ means text printed before an earlier match cannot satisfy a later wait.
    size_t at = screen_.find(text, matched_);
    if (at != std::string::npos) {
      matched_ = at + text.size();
      return true;
    }
    if (MsLeft(deadline) == 0) return false;
    // Reads in slices of at most 50 ms so that the deadline is checked often.
    Pump(std::min(50, MsLeft(deadline)));
  }
}

std::string TerminalRun::Screen() {
  Pump(0);
  return screen_;
}

int TerminalRun::WaitExit(int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // The exit code is kept once reaped, so later calls return it at once; -1 if the deadline passes
  // first.
  while (exitCode_ == -1) {
    Pump(20);
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      exitCode_ = DecodeStatus(status);
      // Collects output that arrived together with the exit.
      Pump(20);
      break;
    }
    if (MsLeft(deadline) == 0) break;
  }
  return exitCode_;
}

void TerminalRun::HangUp() {
  Pump(20);
  // Closing the master hangs up the child's terminal; with master_ at -1, Pump and the destructor
  // leave it alone.
  close(master_);
  master_ = -1;
}

void TerminalRun::Signal(int signalNumber) {
  Pump(20);
  kill(pid_, signalNumber);
}

PipeResult RunWithInput(const std::vector<std::string>& args, const std::string& input, int timeoutMs,
                        const Environment& environment) {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // The pipes become the child's standard streams, and setsid detaches it from the test's
    // terminal.
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    setsid();  // no controlling terminal
    Exec(args, environment);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // With SIGPIPE ignored, writing to a child that closed its input fails instead of ending the
  // test process.
  signal(SIGPIPE, SIG_IGN);
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  size_t written = 0;
  // Empty input closes the child's stdin at once, so it reads end of file.
  if (input.empty()) {
    close(in[1]);
    in[1] = -1;
  }
  PipeResult result;
  bool outOpen = true, errOpen = true;
  // Ends when both outputs reached end of file or the deadline passed; an input descriptor of -1
  // makes poll skip that entry.
  while ((outOpen || errOpen) && MsLeft(deadline) > 0) {
    pollfd fds[3] = {{out[0], static_cast<short>(outOpen ? POLLIN : 0), 0},
                     {err[0], static_cast<short>(errOpen ? POLLIN : 0), 0},
                     {in[1], static_cast<short>(in[1] >= 0 ? POLLOUT : 0), 0}};
    if (poll(fds, 3, std::min(100, MsLeft(deadline))) <= 0) continue;
    char buffer[4096];
    for (int i = 0; i < 2; ++i) {
      // POLLHUP counts as readable, so the read that returns 0 marks the stream closed.
      if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        (i == 0 ? outOpen : errOpen) = false;
      } else {
        (i == 0 ? result.Out : result.Err).append(buffer, static_cast<size_t>(n));
      }
    }
    if (in[1] >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      // Writes as much as the pipe takes; a failed write or the last byte sent closes stdin so the
      // child sees end of file.
      ssize_t n = write(in[1], input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      if (n <= 0 || written == input.size()) {
        close(in[1]);
        in[1] = -1;
      }
    }
  }
  if (in[1] >= 0) close(in[1]);
  close(out[0]);
  close(err[0]);
  // Reap shares the deadline, so a child still running then is killed and the code stays -1.
  result.ExitCode = Reap(pid, deadline);
  if (result.ExitCode == -1) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  return result;
}
