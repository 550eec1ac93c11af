/*
 * Wires a fresh front end to the kit fixture's display, event queue, window manager and recording
 * error system, routes engine messages into the same report list, and tears it all down in
 * reverse.
 */
#include "tests/gui/gui_fixture.h"

#include <gtest/gtest.h>

#include "frontend/messages.h"
#include "gui/kit/prompt.h"
#include "frontend/partition_rows.h"
#include "frontend/selection.h"
#include "gui/main_window.h"
#include "gui/partition_bar.h"
#include "gui/partition_list.h"

namespace sorvane::gui::testing {

namespace {

// Points at the running test's errors, so the message hook, a plain function, can reach them.
RecordingErrors* recording = nullptr;

// Reports take the form "Error #<code> <text>", which tests match by prefix.
void Record(int code, const char* text) {
  if (recording) recording->reports.push_back("Error #" + std::to_string(code) + " " + text);
}

}  // namespace

// The fake engine is reset first so disks from an earlier test never show; disk 1, partition 1 are
// current.
GuiTest::GuiTest() {
  ResetFake();
  FrontEnd& gui = Gui();
  gui = FrontEnd{};
  gui.display = &display;
  gui.events = &events;
  gui.windows = &windows;
  gui.errors = &errors;
  recording = &errors;
  SetMessageDisplay(Record, MessageForm::Window);
  CurrentDisk = 1;
  CurrentPartition = 1;
}

// The main window is destroyed and queued events drained before the hooks are removed, so late
// messages still have somewhere to go.
GuiTest::~GuiTest() {
  if (kit::Window* main = Gui().mainWindow.Get(); main && windows.Contains(main)) windows.Destroy(*main);
  Drain();
  SetMessageDisplay(nullptr, MessageForm::Window);
  recording = nullptr;
  Gui() = FrontEnd{};
}

// One cylinder is 1008 sectors. C starts one track in and ends at cylinder 20; D covers 20-40; the
// extended partition 40-110 holds two logical volumes, each after a 63-sector EPBR, then free
// logical space 100-110; free primary space fills 110-130. F allows only a check and carries the
// failed-check flag.
DiskInfo* GuiTest::AddClassicDisk() {
  constexpr uint32_t cyl = 16 * 63;
  FakeEngine& fake = Fake();
  DiskInfo* disk = fake.AddDisk(130, 16, 63);
  fake.AddPi(disk, kKindFat, 63, 20 * cyl - 63, kPiActive, 'C', "BIGFAT", kAllOps);
  fake.AddPi(disk, kKindFat, 20 * cyl, 20 * cyl, 0, 'D', "SMALL12", kAllOps);
  pi* ext = fake.AddPi(disk, kKindExtended, 40 * cyl, 70 * cyl, 0, '#', "", kOpResize | kOpMove);
  disk->ExtendedPi = ext;
  fake.AddPi(disk, kKindEpbr, 40 * cyl, 63, kPiLogical);
  fake.AddPi(disk, kKindFat, 40 * cyl + 63, 30 * cyl - 63, kPiLogical, 'E', "LOGIC16", kAllOps);
  fake.AddPi(disk, kKindEpbr, 70 * cyl, 63, kPiLogical);
  fake.AddPi(disk, kKindFat, 70 * cyl + 63, 30 * cyl - 63, kPiLogical | kPiCheckFailed, 'F', "LOGIC12", kOpCheck);
  fake.AddPi(disk, kKindFree, 100 * cyl, 10 * cyl, kPiLogical);
  fake.AddPi(disk, kKindFree, 110 * cyl, 20 * cyl, 0);
  return disk;
}

kit::Window& GuiTest::OpenMainWindow() {
  // The disk count must be known before the window is built.
  Gui().diskCount = CountDisks();
  auto main = BuildMainWindow();
  kit::Window& window = *main;
  windows.Add(std::move(main));
  UpdateCommandStates(CurrentPartition);
  Drain();
  return window;
}

// Searched in the main window first, then in the partition bar's menu; a miss fails the test with
// the identifier.
kit::Button& GuiTest::ButtonNamed(const std::string& identifier) {
  auto* button = Main().Find<kit::Button>(identifier);
  if (!button) {
    if (PartitionBar* bar = Gui().bar.Get()) button = bar->Menu().Find<kit::Button>(identifier);
  }
  EXPECT_NE(button, nullptr) << identifier;
  return *button;
}

bool GuiTest::Enabled(const std::string& identifier) { return ButtonNamed(identifier).Selectable(); }

void GuiTest::ReadAndAnswerMessages() {
  display.SetIdle([this] {
    kit::Window* front = windows.Front();
    // Returns false, handling nothing, unless a message window is in front.
    if (!front || front->Identifier() != "MESSAGE_WIN") return false;
    ShownMessage shown{front->Title(), {}};
    // Lines are taken from the window's prompt children in their order.
    for (const auto& child : front->Children()) {
      if (auto* prompt = dynamic_cast<kit::Prompt*>(child.get())) shown.lines.push_back(prompt->Text());
    }
    messages.push_back(std::move(shown));
    display.Script(kit::KeyEvent(kit::Key::Enter));
    return true;
  });
}

}  // namespace sorvane::gui::testing
