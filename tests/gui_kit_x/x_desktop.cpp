/*
 * Reads how the X server and its window manager see windows, mostly by running xprop, xdotool and
 * xwininfo through RunShell and parsing their text. Xprop and XpropTexts read a property,
 * WindowsOfClass and WindowNamed find windows, and ServerArea and ScreenArea read rectangles.
 * PassWindowOver maps a window over a rectangle and removes it at once. MinimizeRequests keeps its
 * own connection and listens on the root from construction, so WaitFor can see a request made
 * after that point.
 */
#include "tests/gui_kit_x/x_desktop.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <sstream>

#include "tests/gui_kit_x/x_input.h"
#include "tests/support/disk_image.h"

namespace sorvane::kit::testing {

std::string Xprop(unsigned long window, const std::string& property) {
  int status = 0;
  // The output comes back whatever the exit status, with trailing newlines dropped, so a missing
  // property shows as the tool's own message in the text.
  std::string out = RunShell("xprop -id " + std::to_string(window) + " " + Quote(property), &status);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::vector<std::string> XpropTexts(unsigned long window, const std::string& property) {
  const std::string line = Xprop(window, property);
  std::vector<std::string> texts;
  // Quotes are taken in pairs, and the search resumes after each closing quote. For WM_CLASS =
  // "a", "b" this yields a and b, and an unmatched last quote is ignored.
  for (size_t at = line.find('"'); at != std::string::npos; at = line.find('"', at + 1)) {
    const size_t end = line.find('"', at + 1);
    if (end == std::string::npos) break;
    texts.push_back(line.substr(at + 1, end - at - 1));
    at = end;
  }
  return texts;
}

std::vector<unsigned long> WindowsOfClass(const std::string& name) {
  int status = 0;
  // The anchors make the pattern match only the whole class name.
  std::istringstream out(RunShell("xdotool search --classname " + Quote("^" + name + "$"), &status));
  std::vector<unsigned long> windows;
  for (unsigned long id; out >> id;) windows.push_back(id);
  return windows;
}

unsigned long WindowNamed(const std::string& className, const std::string& name) {
  for (unsigned long window : WindowsOfClass(className)) {
    const std::vector<std::string> texts = XpropTexts(window, "WM_NAME");
    if (!texts.empty() && texts[0] == name) return window;
  }
  return 0;
}

struct MinimizeRequests::Connection {
  ::Display* display = nullptr;
  Atom changeState = 0;
};

namespace {

// The rectangle xwininfo prints for its arguments' window.
Region XwininfoArea(const std::string& which) {
  int status = 0;
  const std::string info = RunShell("xwininfo " + which, &status);
  auto field = [&info](const std::string& key) {
    const size_t at = info.find(key);
    // A missing key gives -1, and the width and height check turns that into an empty region.
    return at == std::string::npos ? -1 : std::stoi(info.substr(at + key.size()));
  };
  const int width = field("Width:"), height = field("Height:");
  if (status != 0 || width < 0 || height < 0) return {};
  return RegionOf(field("Absolute upper-left X:"), field("Absolute upper-left Y:"), width, height);
}

}  // namespace

Region ServerArea(unsigned long window) { return XwininfoArea("-id " + std::to_string(window)); }

Region ScreenArea() { return XwininfoArea("-root"); }

bool PassWindowOver(int left, int top, int width, int height) {
  ::Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  const int screen = DefaultScreen(display);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;  // no window manager places it
  attributes.background_pixel = BlackPixel(display, screen);
  const ::Window cover = XCreateWindow(display, RootWindow(display, screen), left, top, static_cast<unsigned>(width),
                                       static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                       CWOverrideRedirect | CWBackPixel, &attributes);
  XMapRaised(display, cover);
  XSync(display, False);
  XDestroyWindow(display, cover);
  XSync(display, False);
  XCloseDisplay(display);
  return true;
}

MinimizeRequests::MinimizeRequests() : x_(std::make_unique<Connection>()) {
  x_->display = XOpenDisplay(nullptr);
  if (!x_->display) return;
  x_->changeState = XInternAtom(x_->display, "WM_CHANGE_STATE", False);
  // Client messages sent to the root reach listeners for substructure changes. Selecting here
  // queues requests that arrive before WaitFor instead of losing them.
  XSelectInput(x_->display, DefaultRootWindow(x_->display), SubstructureNotifyMask);
  XSync(x_->display, False);
}

MinimizeRequests::~MinimizeRequests() {
  if (x_->display) XCloseDisplay(x_->display);
}

bool MinimizeRequests::WaitFor(unsigned long window) {
  if (!x_->display) return false;
  bool seen = false;
  kit::testing::WaitFor([&] {
    while (!seen && XPending(x_->display) > 0) {
      XEvent event;
      XNextEvent(x_->display, &event);
      // Only a WM_CHANGE_STATE message for this window asking for the iconic state counts; any
      // other event is read and dropped.
      seen = event.type == ClientMessage && event.xclient.message_type == x_->changeState &&
             event.xclient.window == window && event.xclient.data.l[0] == IconicState;
    }
    return seen;
  }, {});
  return seen;
}

}  // namespace sorvane::kit::testing
