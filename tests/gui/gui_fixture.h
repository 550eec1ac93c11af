// The graphical front end on the headless display against the hand-made engine: a main window built on
// scripted disks, with the kit helpers that click and press keys as a user would.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/front_end.h"
#include "gui/kit/button.h"
#include "gui/kit/error_system.h"
#include "tests/gui_kit/kit_fixture.h"
#include "tests/support/fake_engine.h"

namespace sorvane::gui::testing {

// An error system that keeps its reports instead of showing them.
class RecordingErrors : public kit::ErrorSystem {
 public:
  void Report(kit::WindowManager&, std::string_view title, std::string_view text) override {
    reports.push_back(std::string(title) + ": " + std::string(text));
  }
  std::vector<std::string> reports;
};

// OpsAllowed of a FAT volume that allows everything.
constexpr uint8_t kAllOps = kOpCheck | kOpInfo | kOpResize | kOpMove | kOpConvert;

class GuiTest : public ::testing::Test, public kit::testing::KitTest {
 protected:
  GuiTest();
  ~GuiTest() override;

  // The classic picture of a disk: two primaries, an extended partition with two logical ones, and free
  // space at the end (130 cylinders of 16 x 63).
  DiskInfo* AddClassicDisk();
  // Builds the main window on the scripted disks and adds it to the window manager.
  kit::Window& OpenMainWindow();
  kit::Window& Main() { return *Gui().mainWindow.Get(); }
  kit::Button& ButtonNamed(const std::string& identifier);
  bool Enabled(const std::string& identifier);

  // A message window as the user saw it.
  struct ShownMessage {
    std::string title;
    std::vector<std::string> lines;
  };
  // From now on every message window that opens is read into `messages` and answered with Enter.
  void ReadAndAnswerMessages();

  RecordingErrors errors;
  std::vector<ShownMessage> messages;
};

}  // namespace sorvane::gui::testing
