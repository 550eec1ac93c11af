// The graphical program's frame: start-up (display, queue, window manager, help and error systems, the
// engine, the offer to finish the changes a crash cut off, the splash and its sequencer), the event loop,
// and shut-down (the engine closed, the restart window when the engine asks for a restart, the kit torn
// down, the restart). Each program supplies its display and the name of its data file, so that a second
// program can run the same frame on another platform layer.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "gui/front_end.h"
#include "gui/kit/display.h"
#include "gui/kit/error_system.h"
#include "gui/kit/event_manager.h"
#include "gui/kit/help_system.h"
#include "gui/kit/window_manager.h"

namespace sorvane::gui {

struct ProgramSetup {
  // The display, or null when none can be opened (the program then ends at once with 0).
  std::function<std::unique_ptr<kit::Display>()> openDisplay;
  // The data file beside the executable: help texts and pictures.
  std::string dataFile = "KVHELP.DAT";
  // The executable's path; empty: the running one.
  std::filesystem::path executable;
  // The error system; none: the kit's own, which shows reports in a message window.
  std::function<std::unique_ptr<kit::ErrorSystem>()> errorSystem;
  // Without a sound data file in the executable's own directory the program shows message 26 and ends
  // with -1 before the engine is opened; false: it runs without help texts and pictures.
  bool requireDataFile = false;
  // The names of its pictures and the texts in which the program differs from the others.
  ProgramVariant variant;
  // The program's name on the desktop; its windows carry it with the class "Sorvane".
  std::string programName = "kvsorv";
  // A descriptor that becomes readable after each break signal the engine takes (the platform layer's);
  // none, or -1: breaks are seen only by the operations' progress windows.
  std::function<int()> breakDescriptor;
};

// The class of the program's windows on the desktop.
inline constexpr const char* kProgramClass = "Sorvane";

// The program: answers 0, or -1 when a data file it requires is missing or lies elsewhere. A break signal
// ends it as Exit does, or cancels the operation that runs (break_signal.h).
int RunProgram(int argc, char** argv, const ProgramSetup& setup);

// The program in steps, for tests that look at it between them.
class Session {
 public:
  explicit Session(const ProgramSetup& setup) : setup_(setup) {}
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Start-up up to the event loop; false when the program ends without one (no display, enOpen failed).
  bool Start(int argc, char** argv);
  // Dispatches one event (waiting for it or not); false once the loop has ended.
  bool Step(bool wait);
  // Tears down and restarts the machine when the engine asked for it.
  void Finish();
  bool RebootRequested() const { return reboot_; }
  // What the program ends with.
  int ExitCode() const { return exitCode_; }

 private:
  ProgramSetup setup_;
  std::unique_ptr<kit::Display> display_;
  std::unique_ptr<kit::EventManager> events_;
  std::unique_ptr<kit::WindowManager> windows_;
  std::unique_ptr<kit::HelpSystem> help_;
  std::unique_ptr<kit::ErrorSystem> errors_;
  bool reboot_ = false;
  int exitCode_ = 0;
  bool running_ = false;
  bool finished_ = false;
};

// Whether an argument after the program path names the option: its text after the first character,
// compared without regard to case over its own length, is the start of the option name.
bool HasOption(std::string_view option, int argc, char** argv);
// Whether the splash shows: not with the option NSS, nor for a program started from a diskette drive
// (a path beginning "A:" or "B:").
bool SplashShown(int argc, char** argv);
// The data file in the real directory of the executable (links followed).
std::filesystem::path DataFilePath(const std::filesystem::path& executable, std::string_view file);
// The running executable (its path through /proc), else the program path given.
std::filesystem::path RunningExecutable(const char* programPath);
// True when the file does not lie in the executable's directory. Both are compared as whole paths with
// links, "." and ".." resolved, never as text.
bool DifferentDirectory(const std::filesystem::path& executable, const std::filesystem::path& file);

// Builds and adds the "Reboot Machine" window, which only its button closes.
void OpenRebootWindow();

}  // namespace sorvane::gui
