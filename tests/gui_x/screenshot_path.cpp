// Where the X tests keep their screenshots. Compiled into each X test executable with its own
// SCREENSHOT_DIR, so that the rest of the X session helpers are compiled once.
#include "tests/gui_x/x_session.h"

#include <filesystem>

namespace sorvane::gui::testing {

std::string ScreenshotPath(const std::string& name) {
  std::filesystem::create_directories(SCREENSHOT_DIR);
  return std::string(SCREENSHOT_DIR) + "/" + name;
}

}  // namespace sorvane::gui::testing
