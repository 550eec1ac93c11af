// The few calls that need X itself. Kept apart because the X headers define names (None, Status ...)
// that clash with ordinary C++ names.
#pragma once

#include <string>

class Fl_Window;

namespace sorvane::kit {

// Connects FLTK to the X server of $DISPLAY; false when there is none.
bool OpenXServer();
// Hands the keyboard to the shown window.
void GiveKeyboard(Fl_Window& window);

// How a top-level native window stands on the desktop.
struct DesktopRole {
  // Its WM_CLASS: the program's name and class.
  std::string name;
  std::string className;
  // The window it stands with (WM_TRANSIENT_FOR), or null.
  Fl_Window* owner = nullptr;
  // Listed in the desktop's task list; otherwise it carries _NET_WM_STATE_SKIP_TASKBAR.
  bool inTaskList = true;
};

// Shows a window for the first time with its role in place before a window manager looks at it: the
// server serves no other client from the window's creation until the properties are set. A pop-up that
// no window manager handles (override-redirect) takes no role.
void ShowOnDesktop(Fl_Window& window, const DesktopRole& role);
// Returns once the server has carried out every request sent so far.
void SyncWithServer();
// The X window of a shown window.
unsigned long XidOf(Fl_Window& window);

}  // namespace sorvane::kit
