// kvsorv's front end with the real engine, run in this process on the headless display over disk images:
// the program's own start-up, break signals and keep-alive, its buttons pressed as a user would, and every
// message window read and answered with one key. The same frame runs usorvd when given its setup (and the
// executable links the BIOS-rules layer).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/kit/event.h"
#include "gui/kit/geometry.h"
#include "gui/kit/headless_display.h"
#include "gui/program.h"

namespace sorvane::gui::testing {

// A message window as the harness read it before answering it.
struct ShownMessage {
  std::string title;
  std::vector<std::string> lines;
  // On the screen: the window, each line's prompt and each button.
  kit::Region window;
  std::vector<kit::Region> lineAreas;
  std::vector<kit::Region> buttons;
  // The pointer the display showed while the window waited.
  int pointer = 0;
};

struct HeadlessOptions {
  // Answers every message window: Enter presses its default button (Yes, OK), Esc its negative one (No,
  // or OK where it stands alone).
  kit::Key answer = kit::Key::Enter;
  // Runs on each message window before it is answered.
  std::function<void(const ShownMessage&)> beforeAnswer;
  int screenWidth = 1024;
  int screenHeight = 768;
  // The program: kvsorv's setup unless another is given; the harness adds the display and the break
  // descriptor.
  ProgramSetup setup;
};

class HeadlessKvsorv {
 public:
  // Starts the program on the disks, without its splash; Started() tells whether it came to its loop.
  explicit HeadlessKvsorv(const std::vector<std::string>& disks, const HeadlessOptions& options = {});
  ~HeadlessKvsorv();
  HeadlessKvsorv(const HeadlessKvsorv&) = delete;
  HeadlessKvsorv& operator=(const HeadlessKvsorv&) = delete;

  bool Started() const { return started_; }
  // One pass of the program's loop without waiting, then the display's clock moved on; false once the
  // program has ended.
  bool Step();
  // Steps until the main window is in front; false when it never came.
  bool WaitForMainWindow();
  // Steps until the program ends; false when it did not end within many steps.
  bool WaitForEnd();
  // Presses Resize for the selected partition, types the new size, leaves the field and presses OK: the
  // resize runs inside this call, as inside the OK button's handler.
  void Resize(double megabytes);
  // Ends the program as Exit does.
  void Finish();
  // Presses the main window's Exit and runs the program to its end: the restart window, when it comes, is
  // answered with its button. Answers whether it came.
  bool Exit();

  kit::HeadlessDisplay& Display() { return *display_; }

  using Message = ShownMessage;
  std::vector<Message> messages;

 private:
  ProgramSetup setup_;
  std::vector<std::string> arguments_;
  std::vector<char*> argv_;
  kit::HeadlessDisplay* display_ = nullptr;
  std::unique_ptr<Session> session_;
  bool started_ = false;
  bool ended_ = false;
};

}  // namespace sorvane::gui::testing
