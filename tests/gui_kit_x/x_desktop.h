// How the program's windows look to a desktop, read from the X server from outside as a desktop would:
// their properties through xprop, the windows of a program by their class through xdotool, where they stand
// through xwininfo, another program's window passing over them, and the requests a client sends the window
// manager on the root window (there is none under Xvfb to act on them).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gui/kit/geometry.h"

namespace sorvane::kit::testing {

// What xprop prints for the property of the window ("WM_NAME(STRING) = \"Sorvane\""), or its complaint.
std::string Xprop(unsigned long window, const std::string& property);
// The text values xprop shows for the property, in order ("kvsorv", "Sorvane" for WM_CLASS).
std::vector<std::string> XpropTexts(unsigned long window, const std::string& property);
// The windows whose WM_CLASS has the name as its instance name.
std::vector<unsigned long> WindowsOfClass(const std::string& name);
// The one window of the instance name with that WM_NAME, or 0.
unsigned long WindowNamed(const std::string& className, const std::string& name);

// Where the X server has the window on the screen (xwininfo), or an empty region when it cannot tell.
Region ServerArea(unsigned long window);
// The screen of $DISPLAY, or an empty region when it cannot be read.
Region ScreenArea();

// Another program's window, black, put over the rectangle of the screen and taken away again, as a window
// dragged across others is: what lay under it shows black until its program draws it again. False when
// the X server cannot be reached.
bool PassWindowOver(int left, int top, int width, int height);

// Listens on the root window, from its own connection, for the WM_CHANGE_STATE requests with which a client
// asks the window manager to minimize a window.
class MinimizeRequests {
 public:
  MinimizeRequests();
  ~MinimizeRequests();
  // Waits (bounded) until one for the window has come.
  bool WaitFor(unsigned long window);

 private:
  struct Connection;
  std::unique_ptr<Connection> x_;
};

}  // namespace sorvane::kit::testing
