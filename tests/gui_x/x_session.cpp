/*
 * Starts a program with posix_spawn, giving it a SORVANE_TRACE variable that names a trace file,
 * and follows that file to learn what the program has shown on screen. WaitForTrace re-reads the
 * trace from the top on each try and skips the lines already consumed, so successive waits move
 * forward through the file. The line it finds becomes last_, and PlaceOf reads object positions
 * from it. ShotOfFront captures the rectangle named in such a line. The destructor kills and reaps
 * the child unless WaitForExit has already reaped it.
 */
#include "tests/gui_x/x_session.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

// The process environment, copied below so that the child inherits everything except the trace
// setting.
extern char** environ;

namespace sorvane::gui::testing {

std::vector<std::string> ClickAt(kit::Point p, const char* button) {
  return {"mousemove", "--sync", std::to_string(p.x), std::to_string(p.y), "click", button};
}

std::optional<kit::testing::Screenshot> ShotOfFront(const std::string& line, const std::string& name) {
  // The offset 7 used below is the length of " FRONT=". For example, "... FRONT=10,20,300,200"
  // gives r = {10,20,300,200}.
  const size_t at = line.find(" FRONT=");
  if (at == std::string::npos) return std::nullopt;
  int r[4] = {};
  if (std::sscanf(line.c_str() + at + 7, "%d,%d,%d,%d", &r[0], &r[1], &r[2], &r[3]) != 4) return std::nullopt;
  auto shot = kit::testing::CaptureScreen(r[0], r[1], r[2], r[3]);
  if (shot) {
    // A PNG that fails to write fails the test, but the captured shot is still returned.
    EXPECT_TRUE(shot->WritePng(ScreenshotPath(name)));
  }
  return shot;
}

bool Near(kit::Rgb a, kit::Rgb b) {
  // The absolute channel differences are summed. For example, (100,100,100) and (110,105,110)
  // differ by 25, so they are near; a total of 30 is not.
  return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) < 30;
}

RunningProgram::RunningProgram(const std::vector<std::string>& arguments, const std::string& traceFile)
    : RunningProgram(KVSORV_PATH, arguments, traceFile) {}

RunningProgram::RunningProgram(const std::string& program, const std::vector<std::string>& arguments,
                               const std::string& traceFile)
    : trace_(traceFile) {
  std::vector<std::string> args{program};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers point into args, so args must outlive the posix_spawn call.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    // Any inherited SORVANE_TRACE is dropped, so the child sees exactly one, the one that names
    // this object's file.
    if (std::string(*e).rfind("SORVANE_TRACE=", 0) != 0) env.emplace_back(*e);
  }
  env.push_back("SORVANE_TRACE=" + traceFile);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // A failed spawn leaves pid_ at -1, so the destructor, WaitForExit and Signal then do nothing.
  if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
}

RunningProgram::~RunningProgram() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  int status;
  // Reaping after SIGKILL keeps the child from lingering as a zombie.
  waitpid(pid_, &status, 0);
}

std::optional<std::string> RunningProgram::WaitForTrace(const std::vector<std::string>& texts) {
  std::optional<std::string> found;
  WaitFor(
      [&] {
        std::ifstream in(trace_);
        std::string line;
        size_t number = 0;
        while (std::getline(in, line)) {
          // The file is reopened on every try, so a partial last line is simply read again,
          // complete, on a later try.
          if (in.eof()) break;  // no line end yet: the program is still writing the line
          // Line numbers start again from 1 on each reopen; lines up to consumed_ were covered by
          // earlier waits.
          if (++number <= consumed_) continue;
          // On a match, last_ is the found line, which PlaceOf reads.
          last_ = line;
          bool all = true;
          for (const std::string& t : texts) {
            // For example, "^READY" matches only lines that begin with READY, while "READY"
            // matches anywhere in the line.
            all = all && (t[0] == '^' ? line.rfind(t.substr(1), 0) == 0 : line.find(t) != std::string::npos);
          }
          if (all) {
            found = line;
            // The next wait starts after this line, so the same line is never answered twice.
            consumed_ = number;
            return true;
          }
        }
        return false;
      },
      {});
  return found;
}

std::optional<kit::Point> RunningProgram::PlaceOf(const std::string& identifier) const {
  // The key is the identifier between a space and '@'. For example, last_ containing "
  // BOX_3@120,45" gives (120,45); any single character is accepted between the two numbers.
  const std::string key = " " + identifier + "@";
  const size_t at = last_.find(key);
  if (at == std::string::npos) return std::nullopt;
  kit::Point p;
  char comma;
  std::istringstream in(last_.substr(at + key.size()));
  if (!(in >> p.x >> comma >> p.y)) return std::nullopt;
  return p;
}

std::string RunningProgram::Trace() const {
  std::ifstream in(trace_);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

std::optional<int> RunningProgram::WaitForExit() {
  if (pid_ <= 0) return std::nullopt;
  int status = 0;
  // WNOHANG makes waitpid answer 0 while the child runs, so WaitFor polls rather than blocks.
  if (!WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, {})) return std::nullopt;
  // The child is reaped here, so the destructor must not kill or wait on this pid again.
  pid_ = -1;
  if (!WIFEXITED(status)) return std::nullopt;
  return WEXITSTATUS(status);
}

void RunningProgram::Signal(int signalNumber) {
  if (pid_ > 0) kill(pid_, signalNumber);
}

}  // namespace sorvane::gui::testing
