/*
 * Runs the program's Session inside the test process with a headless display. The constructor
 * builds argv from the program name, "/NSS" and the disk paths, and installs a display factory
 * whose idle hook records the front message window in messages, calls beforeAnswer, then scripts
 * the answer key. Step runs one session pass and advances the display by 10. The wait helpers
 * repeat Step up to kManySteps times. Finish ends the session once, so Exit, explicit calls and
 * the destructor can all call it.
 */
#include "tests/gui_engine/headless_kvsorv.h"

#include <gtest/gtest.h>

#include "engine/base/switches.h"
#include "engine/host/break_signals.h"
#include "gui/front_end.h"
#include "gui/kit/button.h"
#include "gui/kit/codes.h"
#include "gui/kit/number_field.h"
#include "gui/kit/prompt.h"

namespace sorvane::gui::testing {

namespace {

// Upper bound for every stepping loop, so a state that never comes fails the test instead of
// hanging it.
constexpr int kManySteps = 2000;

// Shifts a window-relative area by the window's screen position: a window at (100, 50) moves an
// area with left 10 to left 110.
kit::Region OnScreen(const kit::Window& window, const kit::Region& area) {
  const kit::Point at = window.ScreenPosition();
  return area.Moved(at.x, at.y);
}

// Reads the message window in front; false when the front window is no message window.
bool ReadFrontMessage(const kit::HeadlessDisplay& display, HeadlessKvsorv::Message* message) {
  // The window list may not exist yet; with no list, or no front window, nothing is read.
  kit::Window* front = Gui().windows ? Gui().windows->Front() : nullptr;
  if (!front || front->Identifier() != "MESSAGE_WIN") return false;
  message->title = front->Title();
  message->pointer = display.Pointer();
  message->window = OnScreen(*front, front->Area());
  // Each Prompt child adds one line, in child order, and each Button child adds one area; the
  // button count is what tells questions from notices.
  for (const auto& child : front->Children()) {
    if (auto* prompt = dynamic_cast<kit::Prompt*>(child.get())) {
      message->lines.push_back(prompt->Text());
      message->lineAreas.push_back(OnScreen(*front, prompt->Area()));
    }
    if (dynamic_cast<kit::Button*>(child.get())) message->buttons.push_back(OnScreen(*front, child->Area()));
  }
  return true;
}

}  // namespace

HeadlessKvsorv::HeadlessKvsorv(const std::vector<std::string>& disks, const HeadlessOptions& options)
    : setup_(options.setup) {
  AddProgramSwitch("NSS");
  // Message windows shown while the program starts are answered as those shown later.
  setup_.openDisplay = [this, options]() -> std::unique_ptr<kit::Display> {
    auto owned = std::make_unique<kit::HeadlessDisplay>(options.screenWidth, options.screenHeight);
    // The Session owns the display through the returned pointer; display_ only borrows it, and
    // Finish clears it.
    display_ = owned.get();
    // A message window waits for its answer in the display's wait: it is read and answered there.
    display_->SetIdle([this, options] {
      Message message;
      // Returns false when no message window is in front, and true once a key has been scripted
      // for it.
      if (!ReadFrontMessage(*display_, &message)) return false;
      messages.push_back(message);
      if (options.beforeAnswer) options.beforeAnswer(message);
      display_->Script(kit::KeyEvent(options.answer));
      return true;
    });
    return owned;
  };
  if (setup_.executable.empty()) setup_.executable = "/nonexistent/kvsorv";
  setup_.breakDescriptor = host::BreakWakeDescriptor;
  arguments_ = {setup_.programName, "/NSS"};
  arguments_.insert(arguments_.end(), disks.begin(), disks.end());
  // argv_ points into the strings of arguments_, so arguments_ must not change after this; the
  // trailing null ends argv as C expects.
  for (std::string& a : arguments_) argv_.push_back(a.data());
  argv_.push_back(nullptr);
  session_ = std::make_unique<Session>(setup_);
  // When the start fails, Step returns false at once, so WaitForEnd reports true and
  // WaitForMainWindow false.
  started_ = session_->Start(static_cast<int>(arguments_.size()), argv_.data());
}

HeadlessKvsorv::~HeadlessKvsorv() { Finish(); }

bool HeadlessKvsorv::Step() {
  if (!started_ || ended_) return false;
  // ended_ stays true from here on; the display is advanced only while the program still runs.
  ended_ = !session_->Step(false);
  if (!ended_) display_->Wait(10);
  return !ended_;
}

// Returns true without stepping when the main window is already in front.
bool HeadlessKvsorv::WaitForMainWindow() {
  for (int i = 0; i < kManySteps; ++i) {
    kit::Window* main = Gui().mainWindow.Get();
    if (main && Gui().windows->Front() == main) return true;
    if (!Step()) return false;
  }
  return false;
}

bool HeadlessKvsorv::WaitForEnd() {
  for (int i = 0; i < kManySteps; ++i) {
    // Also true when the program never started, since Step then fails on the first call.
    if (!Step()) return true;
  }
  return false;
}

void HeadlessKvsorv::Resize(double megabytes) {
  ASSERT_TRUE(WaitForMainWindow());
  Gui().mainWindow->Find<kit::Button>("RESIZE_BUTN")->Activate(kit::kLogicalSelect);
  kit::Window* dialog = nullptr;
  // The search runs before each step, so a dialog that is already open needs no step.
  for (int i = 0; i < kManySteps && !(dialog = Gui().windows->Find("RESIZE_WIN")); ++i) Step();
  ASSERT_NE(dialog, nullptr) << Gui().windows->Describe();
  auto* size = dialog->Find<kit::NumberField>("RESIZE_NEW_SIZE");
  ASSERT_NE(size, nullptr);
  size->SetValue(megabytes);
  // Committing the field before OK is pressed keeps its new value from being lost.
  size->CallUser(kit::Event{}, kit::kLogicalSelect);
  dialog->Find<kit::Button>("RESIZE_OK_BUTN")->Activate(kit::kLogicalSelect);
}

bool HeadlessKvsorv::Exit() {
  bool restartWindow = false;
  if (!WaitForMainWindow()) {
    ADD_FAILURE() << "no main window to exit from";
    return restartWindow;
  }
  Gui().mainWindow->Find<kit::Button>("MAIN_EXIT_BUTN")->Activate(kit::kLogicalSelect);
  for (int i = 0; i < kManySteps; ++i) {
    kit::Window* restart = Gui().windows->Find("W_REBOOT");
    // The restart window can still be found on later steps, so the flag makes sure its button is
    // pressed only once.
    if (restart != nullptr && !restartWindow) {
      restartWindow = true;
      restart->Find<kit::Button>("REBOOT_BUTN")->Activate(kit::kLogicalSelect);
    }
    if (!Step()) break;
  }
  EXPECT_TRUE(ended_) << "the program did not end";
  Finish();
  return restartWindow;
}

void HeadlessKvsorv::Finish() {
  // session_ is null after the first call, which makes later calls return at once.
  if (!session_) return;
  session_->Finish();
  session_.reset();
  // Display() must not be used after this point.
  display_ = nullptr;
  ended_ = true;
}

}  // namespace sorvane::gui::testing
