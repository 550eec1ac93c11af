/*
 * Runs xdotool as a child process and polls for its end through WaitFor, so the caller's step
 * keeps the program under test dispatching while the input arrives; a child still running at the
 * deadline is killed and reaped.
 */
#include "tests/gui_kit_x/x_input.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

extern char** environ;

namespace sorvane::kit::testing {

bool WaitFor(const std::function<bool()>& done, const std::function<void()>& step, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    // done() is checked before the deadline, so a condition already true when time runs out still
    // counts as success.
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (step) {
      step();
    } else {
      // Between two looks at the condition: short, so that the wait ends soon after it holds.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  return true;
}

bool Xdotool(std::vector<std::string> args, const std::function<void()>& step) {
  args.insert(args.begin(), "xdotool");
  std::vector<char*> argv;
  // argv points into the strings of the by-value args, which stay alive until the call returns.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  // WNOHANG keeps each look from blocking, so step runs between looks.
  const bool ended = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, step);
  if (!ended) {
    kill(pid, SIGKILL);
    // The blocking wait reaps the killed child, so no zombie is left behind.
    waitpid(pid, &status, 0);
  }
  return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace sorvane::kit::testing
