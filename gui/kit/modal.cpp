#include "gui/kit/modal.h"

#include <algorithm>
#include <string>
#include <vector>

#include "gui/kit/button.h"
#include "gui/kit/codes.h"
#include "gui/kit/display.h"
#include "gui/kit/event_manager.h"
#include "gui/kit/prompt.h"
#include "gui/kit/text_wrap.h"
#include "gui/kit/window.h"
#include "gui/kit/window_manager.h"

namespace sorvane::kit {

int RunModal(WindowManager& manager, std::unique_ptr<Window> window, const std::shared_ptr<int>& answer,
             int otherwise) {
  EventManager& events = manager.Events();
  if (events.ExitRequested()) return otherwise;
  // The user is asked now, not kept waiting: the busy pointer that work before it showed comes back after.
  const int pointer = events.Pointer();
  events.SetPointer(kPointerNormal);
  const Handle<Window> handle = manager.Add(std::move(window));
  while (*answer == 0 && manager.Contains(handle.Get())) {
    Event event;
    if (events.Get(&event, true) != EventManager::kGot) break;
    if (event.type == kEventExit) {
      events.Put(event, true);
      break;
    }
    manager.Dispatch(event);
  }
  if (Window* still = handle.Get(); still && manager.Contains(still)) manager.Destroy(*still);
  events.SetPointer(pointer);
  return *answer != 0 ? *answer : otherwise;
}

namespace {

struct MessageButton {
  unsigned bit;
  const char* label;
  int answer;
  const char* identifier;
};
constexpr MessageButton kMessageButtons[] = {
    {kMessageOk, "&OK", kAnswerOk, "MESSAGE_OK_BUTN"},
    {kMessageYes, "&Yes", kAnswerYes, "MESSAGE_YES_BUTN"},
    {kMessageNo, "&No", kAnswerNo, "MESSAGE_NO_BUTN"},
    {kMessageCancel, "&Cancel", kAnswerCancel, "MESSAGE_CANCEL_BUTN"},
};
constexpr int kMessageButtonWidth = 10;
constexpr int kMessageButtonStep = 12;
// Two cells of margin on either side of the text, and of the row of buttons.
constexpr int kMessageMargin = 2 * kCellWidth;
// The fewest characters a line holds before it is broken, however narrow the screen.
constexpr int kMessageNarrowestColumns = 26;

// The most a line of a message may hold on the screen: the window's frame and its margins stay on it too.
// Counted in cells, the widest a character is drawn, so that a line the screen holds fits in any font.
size_t MessageColumns(const Display& display) {
  const int cells = (display.ScreenWidth() - 2 * Window::kFrameWidth - 2 * kMessageMargin) / kCellWidth;
  return static_cast<size_t>(std::max(cells, kMessageNarrowestColumns));
}

}  // namespace

int RunMessageWindow(WindowManager& manager, std::string_view title, std::string_view text, unsigned buttons,
                     unsigned defaultButton) {
  if ((buttons & (kMessageOk | kMessageYes | kMessageNo | kMessageCancel)) == 0) buttons = kMessageOk;
  std::vector<const MessageButton*> shown;
  for (const MessageButton& b : kMessageButtons) {
    if (buttons & b.bit) shown.push_back(&b);
  }
  const int negative = (buttons & kMessageCancel) ? kAnswerCancel : (buttons & kMessageNo) ? kAnswerNo : kAnswerOk;

  // Lines too long for the screen are broken at blanks: the whole text, and the buttons below it, stay on it.
  const Display& display = manager.TheDisplay();
  const std::vector<std::string> lines = WrapText(text, MessageColumns(display));
  // The window is as wide as its text is drawn (the title counts as a line: it stands clear of the system
  // button), or as its row of buttons.
  int widest = display.TextWidth(title);
  for (const std::string& line : lines) widest = std::max(widest, display.TextWidth(line));
  const int buttonsWidth = static_cast<int>(shown.size()) * kMessageButtonStep * kCellWidth;
  const int width = std::max(widest, buttonsWidth) + 2 * kMessageMargin;
  const int height = static_cast<int>(lines.size()) + 4;

  auto window = std::make_unique<Window>(Pixels(0, 0, width, height * kCellHeight), 0, kAdvancedDialog);
  window->SetIdentifier("MESSAGE_WIN");
  window->SetTitle(std::string(title));
  window->SetSystemMenu(kSystemMenuDialog);
  window->SetNumberId(kNumberIdEscIsCancel);
  for (size_t i = 0; i < lines.size(); ++i) {
    const int lineWidth = std::max(display.TextWidth(lines[i]), 1);
    window->Add(std::make_unique<Prompt>(Pixels(kMessageMargin, (static_cast<int>(i) + 1) * kCellHeight, lineWidth),
                                         lines[i]));
  }
  auto answer = std::make_shared<int>(0);
  int left = (width - buttonsWidth) / 2 + (kMessageButtonStep - kMessageButtonWidth) * kCellWidth / 2;
  Object* initial = nullptr;
  for (const MessageButton* b : shown) {
    const int code = b->answer;
    auto button = std::make_unique<Button>(
        Pixels(left, (static_cast<int>(lines.size()) + 2) * kCellHeight, kMessageButtonWidth * kCellWidth), b->label,
        0, kWindowCentreText, [answer, code](Object&, const Event&, int c) {
          if (c == kLogicalSelect) *answer = code;
          return c;
        });
    button->SetIdentifier(b->identifier);
    if (code == negative) button->SetNumberId(kNumberIdCancel);
    Object& added = window->Add(std::move(button));
    if (b->bit == defaultButton || !initial) initial = &added;
    left += kMessageButtonStep * kCellWidth;
  }
  window->SetCurrent(initial);
  manager.Centre(*window);
  return RunModal(manager, std::move(window), answer, negative);
}

namespace {

// The next event without waiting; an exit event stays queued, in front, for the loop it ends.
bool GetForPump(WindowManager& manager, Event* event, bool* exitQueued) {
  *exitQueued = false;
  if (manager.Events().Get(event, false) != EventManager::kGot) return false;
  if (event->type != kEventExit) return true;
  manager.Events().Put(*event, true);
  *exitQueued = true;
  return false;
}

}  // namespace

bool PumpOnce(WindowManager& manager) {
  Event event;
  bool exitQueued;
  if (!GetForPump(manager, &event, &exitQueued)) return false;
  manager.Dispatch(event);
  return true;
}

int PumpPolls(WindowManager& manager, int maxPolls, int stopType) {
  int polls = 0;
  while (polls < maxPolls) {
    ++polls;
    Event event;
    bool exitQueued;
    if (!GetForPump(manager, &event, &exitQueued)) {
      if (exitQueued) break;
      continue;
    }
    manager.Dispatch(event);
    if (event.type == stopType) break;
  }
  return polls;
}

int PumpUntilMarker(WindowManager& manager, int markerType, int maxPolls) {
  // A marker behind a pending exit would never be reached.
  if (manager.Events().Holds(kEventExit)) return PumpPolls(manager, 1, markerType);
  Event marker;
  marker.type = markerType;
  manager.Events().Put(marker);
  return PumpPolls(manager, maxPolls, markerType);
}

}  // namespace sorvane::kit
