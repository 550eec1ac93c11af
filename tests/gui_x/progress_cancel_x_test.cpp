// The move's progress window on the FLTK display under Xvfb, against the hand-made engine: a slow
// operation's window drawn at a known percent (its bar probed on the screen, its place on the desktop read
// back with xprop), then Cancel clicked with xdotool while the operation keeps reporting: the next report
// answers 7, the window closes and the user is told that nothing was changed. A break signal that asks the
// program to end does the same to a running move and then ends the program without waiting for anyone.
#include <FL/Fl.H>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

#include "frontend/cancel_notices.h"
#include "frontend/selection.h"
#include "gui/front_end.h"
#include "gui/kit/button.h"
#include "gui/kit/codes.h"
#include "gui/kit/fltk/fltk_display.h"
#include "gui/kit/prompt.h"
#include "gui/program.h"
#include "gui/progress_windows.h"
#include "tests/gui_kit_x/screenshot.h"
#include "tests/gui_kit_x/x_desktop.h"
#include "tests/gui_kit_x/x_input.h"
#include "tests/gui_x/x_session.h"
#include "tests/support/fake_engine.h"

namespace sorvane::gui::testing {
namespace {

using kit::Colour;
using kit::testing::CaptureScreen;
using kit::testing::WaitFor;
using kit::testing::Xdotool;

constexpr uint32_t kCyl = 16 * 63;
constexpr uint32_t kBoth = kProgressCancelAllowed | kProgressChanged;

kit::Point ScreenCentre(kit::Object& object) {
  const kit::Point at = object.TopLevel()->ScreenPosition();
  const kit::Region r = object.Area();
  return {at.x + (r.left + r.right) / 2, at.y + (r.top + r.bottom) / 2};
}

// Answers every message window with Enter from inside the program's own waiting (an FLTK timeout), after
// reading its lines and how it stands on the desktop.
class MessageAnswerer {
 public:
  MessageAnswerer() { Fl::add_timeout(0.02, Look, this); }
  ~MessageAnswerer() { Fl::remove_timeout(Look, this); }
  struct Seen {
    std::vector<std::string> lines;
    std::vector<std::string> name;  // its WM_NAME
  };
  std::vector<Seen> seen;

 private:
  static void Look(void* data) {
    auto* self = static_cast<MessageAnswerer*>(data);
    Fl::repeat_timeout(0.02, Look, data);
    kit::Window* front = Gui().windows ? Gui().windows->Front() : nullptr;
    if (!front || front->Identifier() != "MESSAGE_WIN" || front == self->answered_) return;
    self->answered_ = front;
    Seen message;
    for (const auto& child : front->Children()) {
      if (auto* prompt = dynamic_cast<kit::Prompt*>(child.get())) message.lines.push_back(prompt->Text());
    }
    Gui().display->Settle();
    message.name = kit::testing::XpropTexts(static_cast<kit::FltkDisplay*>(Gui().display)->NativeId(*front), "WM_NAME");
    self->seen.push_back(message);
    Gui().events->Put(kit::KeyEvent(kit::Key::Enter));
  }
  kit::Window* answered_ = nullptr;
};

class ProgressOnX : public ::testing::Test {
 protected:
  ProgressOnX() {
    ResetFake();
    DiskInfo* disk = Fake().AddDisk(130, 16, 63);
    Fake().AddPi(disk, kKindFat, 63, 20 * kCyl - 63, kPiActive, 'C', "SLOW", kOpCheck | kOpInfo | kOpMove);
    Fake().AddPi(disk, kKindFree, 20 * kCyl, 110 * kCyl, 0);
    Fake().Move = {0, 20 * kCyl - 63, 110 * kCyl};
    setup.openDisplay = []() -> std::unique_ptr<kit::Display> { return kit::FltkDisplay::Open(); };
    setup.executable = "/nonexistent/kvsorv";
  }
  void Start() {
    session = std::make_unique<Session>(setup);
    ASSERT_TRUE(session->Start(static_cast<int>(arguments.size()), argv.data()));
    ASSERT_TRUE(WaitFor([] { return Gui().mainWindow && Gui().windows->Front() == Gui().mainWindow.Get(); },
                        [this] { Step(); }));
  }
  bool Step() {
    const bool going = session->Step(false);
    Gui().display->Wait(10);
    return going;
  }
  // Opens the Move dialog, steps the volume right and presses OK: the engine's move runs.
  void Move() {
    Gui().mainWindow->Find<kit::Button>("MOVE_BUTN")->Activate(kit::kLogicalSelect);
    ASSERT_TRUE(WaitFor([] { return Gui().windows->Find("MOVE_WIN") != nullptr; }, [this] { Step(); }));
    kit::Window* dialog = Gui().windows->Find("MOVE_WIN");
    dialog->Find<kit::Button>("MOVE_RIGHT_BUTN")->Activate(kit::kLogicalSelect);
    dialog->Find<kit::Button>("MOVE_OK_BUTN")->Activate(kit::kLogicalSelect);
  }

  ProgramSetup setup;
  std::vector<std::string> arguments = {"kvsorv", "/NSS"};
  std::vector<char*> argv = [this] {
    std::vector<char*> v;
    for (std::string& a : arguments) v.push_back(a.data());
    v.push_back(nullptr);
    return v;
  }();
  std::unique_ptr<Session> session;
};

TEST_F(ProgressOnX, CancelDuringASlowMoveAnswersSevenAndSaysNothingWasChanged) {
  Start();
  MessageAnswerer messages;
  int answer = 0, reports = 0;
  bool probed = false;
  Fake().MoveOp = [&](pi*, uint32_t) {
    auto report = [&] {
      ++reports;
      answer = ShowProgress({40, {100, 40, 0, 0}}, kBoth);
      Gui().display->Wait(5);
    };
    report();
    kit::Window* progress = Gui().windows->Find("W_MOVING");
    EXPECT_NE(progress, nullptr);
    if (!progress) return 0;
    // The whole-process bar at 40 %: filled to 40 % of its inside, gray beyond.
    auto* bar = progress->Find<ProgressBar>("PROGRESS_ALL");
    report();
    Gui().display->Settle();
    const kit::Point at = progress->ScreenPosition();
    if (auto shot = CaptureScreen(at.x, at.y, progress->Area().Width(), progress->Area().Height())) {
      shot->WritePng(ScreenshotPath("kvsorv_move_progress.png"));
      const kit::Region r = bar->Area();
      const int y = at.y + (r.top + r.bottom) / 2;
      EXPECT_EQ(shot->At(at.x + r.left + 1 + bar->DoneWidth() / 2, y), kit::RgbOf(Colour::LightBlue));
      EXPECT_EQ(shot->At(at.x + r.left + 1 + bar->DoneWidth() + 10, y), kit::RgbOf(Colour::LightGray));
      EXPECT_EQ(bar->DoneWidth(), (r.Width() - 6) * 40 / 100);
      probed = true;
    }
    // On the desktop the progress window stands with the main window, out of the task list.
    auto* display = static_cast<kit::FltkDisplay*>(Gui().display);
    const unsigned long id = display->NativeId(*progress);
    std::ostringstream main;
    main << "0x" << std::hex << display->NativeId(*Gui().mainWindow.Get());
    EXPECT_EQ(kit::testing::XpropTexts(id, "WM_NAME"), std::vector<std::string>{"Moving Progress"});
    EXPECT_NE(kit::testing::Xprop(id, "WM_TRANSIENT_FOR").find(main.str()), std::string::npos);
    EXPECT_NE(kit::testing::Xprop(id, "_NET_WM_STATE").find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos);
    const kit::Point cancel = ScreenCentre(*progress->FindObject("B_MOVING_CANCEL"));
    EXPECT_TRUE(Xdotool({"mousemove", "--sync", std::to_string(cancel.x), std::to_string(cancel.y), "click", "1"},
                        [&] { if (answer == 0) report(); }));
    EXPECT_TRUE(WaitFor([&] { return answer != 0; }, report));
    return answer;
  };
  Move();

  EXPECT_EQ(answer, 7);
  EXPECT_TRUE(probed);
  EXPECT_GT(reports, 1);
  ASSERT_EQ(messages.seen.size(), 1u);
  EXPECT_EQ(messages.seen[0].lines, std::vector<std::string>{kCancelledNothingChanged});
  EXPECT_EQ(messages.seen[0].name, std::vector<std::string>{"Moving Progress"});
  ASSERT_TRUE(WaitFor([] { return Gui().windows->Count() == 1 && Gui().windows->Front() == Gui().mainWindow.Get(); },
                      [this] { Step(); }))
      << Gui().windows->Describe();
  session->Finish();
}

// A termination signal while a move runs: the move is cancelled at its next report, and the program then
// ends as Exit does, without showing a window that would wait for someone.
TEST_F(ProgressOnX, ATerminationDuringAMoveCancelsItAndEndsTheProgram) {
  int wake[2];
  ASSERT_EQ(pipe2(wake, O_NONBLOCK), 0);
  setup.breakDescriptor = [&wake] { return wake[0]; };
  Start();
  int answer = 0;
  Fake().MoveOp = [&](pi*, uint32_t) {
    answer = ShowProgress({10, {10, 0, 0, 0}}, kBoth);
    // What the platform layer does on SIGTERM: the engine's flags, and a byte on the wake pipe.
    Fake().CancelAnswers = {7};
    Fake().EndRequested = true;
    EXPECT_EQ(write(wake[1], "t", 1), 1);
    for (int i = 0; i < 100 && answer == 0; ++i) answer = ShowProgress({20, {20, 0, 0, 0}}, kBoth);
    return answer;
  };
  Move();
  EXPECT_EQ(answer, 7);
  EXPECT_TRUE(WaitFor([this] { return !Step(); }, {}));
  EXPECT_EQ(Fake().CloseCalls, 1);
  session->Finish();
  close(wake[0]);
  close(wake[1]);
}

}  // namespace
}  // namespace sorvane::gui::testing
