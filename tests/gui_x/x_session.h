// Helpers of the X tests: bounded waits, xdotool, screenshots of a kit window, and the running kvsorv
// followed through its trace file.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui/kit/colour.h"
#include "gui/kit/geometry.h"
#include "tests/gui_kit_x/screenshot.h"
#include "tests/gui_kit_x/x_input.h"

namespace sorvane::gui::testing {

using kit::testing::WaitFor;
using kit::testing::Xdotool;

// Where a screenshot of that name is kept: screenshot_path.cpp, compiled into each X test executable with
// its own SCREENSHOT_DIR.
std::string ScreenshotPath(const std::string& name);

// The xdotool arguments of a click at the point (button "1" left, "3" right).
std::vector<std::string> ClickAt(kit::Point p, const char* button = "1");
// The front window's rectangle from a trace line (its FRONT=left,top,width,height) read back from the
// screen and kept as a PNG of that name. The program writes a trace line only once the screen shows it.
std::optional<kit::testing::Screenshot> ShotOfFront(const std::string& line, const std::string& name);
// Two colours alike within what the X server's rendering may shift.
bool Near(kit::Rgb a, kit::Rgb b);

// kvsorv (or another program) started with the arguments and a trace file, ended (killed if it must be) when the object goes.
class RunningProgram {
 public:
  RunningProgram(const std::vector<std::string>& arguments, const std::string& traceFile);
  // Another program of the graphical front end (usorvd).
  RunningProgram(const std::string& program, const std::vector<std::string>& arguments, const std::string& traceFile);
  ~RunningProgram();

  // Waits for a trace line after the one last found that holds every one of the texts (a text beginning
  // with '^' must begin the line); answers that line.
  std::optional<std::string> WaitForTrace(const std::vector<std::string>& texts);
  // The screen point of an object in the last trace line ("B_DRIVE_2", "BOX_3").
  std::optional<kit::Point> PlaceOf(const std::string& identifier) const;
  // The trace so far (for the message of a failing wait).
  std::string Trace() const;
  // Waits for the program to end; answers its exit status, or nothing when it did not end in time (or was
  // ended by a signal).
  std::optional<int> WaitForExit();
  // Sends the program a signal.
  void Signal(int signalNumber);

 private:
  pid_t pid_ = -1;
  std::string trace_;
  std::string last_;
  size_t consumed_ = 0;  // lines up to the one last found
};

}  // namespace sorvane::gui::testing
