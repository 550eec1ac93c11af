// The surface the kit draws on and takes input from. Each top-level kit window becomes one native
// window of the display; the display calls the window's Paint when it must be drawn, and turns native
// input into kit events for the queue. Two displays exist: the FLTK one (gui/kit/fltk) and a headless
// one that records the drawing calls (headless_display.h). Both have the fixed metrics of geometry.h.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "gui/kit/colour.h"
#include "gui/kit/event.h"
#include "gui/kit/geometry.h"
#include "gui/kit/picture.h"

namespace sorvane::kit {

class Clock;
class Window;

// Where translated input goes (the event manager's queue).
class InputSink {
 public:
  virtual ~InputSink() = default;
  virtual void Input(const Event& event) = 0;
};

class Display {
 public:
  virtual ~Display() = default;

  int CellWidth() const { return kCellWidth; }
  int CellHeight() const { return kCellHeight; }
  int LineSpacing() const { return kLineSpacing; }
  virtual int ScreenWidth() const = 0;
  virtual int ScreenHeight() const = 0;

  // Native windows. A mapped window is shown at its screen position with its size and drawn through
  // Window::Paint; Invalidate asks for that soon.
  virtual void Map(Window& window) = 0;
  virtual void Unmap(Window& window) = 0;
  virtual void Raise(Window& window) = 0;
  virtual void Moved(Window& window) = 0;
  virtual void Invalidate(Window& window) = 0;
  // Minimizes a top-level window's native window; the desktop shows it again.
  virtual void Iconify(Window& window) { (void)window; }
  // Draws every window that asked for it and returns once the screen shows the drawing.
  virtual void Settle() {}
  // How the desktop knows the program's windows: the program's name and class (a window without a title
  // carries the class as its caption). Set before the first window is mapped.
  virtual void SetProgramClass(std::string name, std::string className) {
    (void)name;
    (void)className;
  }

  // Drawing, only inside a Paint; coordinates are pixels of the window being painted. Lines and
  // rectangles include both end points. Text is drawn without background with its top at y.
  virtual void Line(int x1, int y1, int x2, int y2, Colour colour) = 0;
  virtual void Fill(const Region& region, Colour colour) = 0;
  virtual void Outline(const Region& region, Colour colour) = 0;
  // The dotted frame of the object that has the keyboard focus.
  virtual void FocusOutline(const Region& region) = 0;
  virtual void Text(int x, int y, std::string_view text, Colour colour) = 0;
  virtual void DrawPicture(int x, int y, const Picture& picture) = 0;
  virtual int TextWidth(std::string_view text) const = 0;
  virtual int TextHeight() const = 0;
  // From a text's top to its baseline; a hot key's underline lies one pixel below it.
  virtual int TextBaseline() const = 0;

  // Input and time. Poll hands pending native input to the sink without waiting; Wait blocks until
  // input may be there or the timeout (milliseconds, -1 for none) has passed, and answers false when
  // no input can ever come (a headless display with nothing scripted and no timeout).
  virtual void SetSink(InputSink* sink) = 0;
  // From now on, whenever the descriptor (one that does not block) becomes readable, Poll and Wait read it
  // empty and call ready; a Wait returns then.
  virtual void WatchDescriptor(int fd, std::function<void()> ready) = 0;
  virtual void Poll() = 0;
  virtual bool Wait(int timeoutMs) = 0;
  virtual void SetPointer(int image) = 0;
  // The picture the desktop shows for the program's windows when they are minimized (set before they are
  // mapped); a display without one ignores it.
  virtual void SetIcon(const Picture& picture) { (void)picture; }
  virtual Clock& TheClock() = 0;
};

// Frames shared by the kit's objects and the program's self-drawn ones.
// Raised: white top and left, dark gray bottom and right. Sunken: the other way round.
void DrawRaised(Display& display, const Region& region);
void DrawSunken(Display& display, const Region& region);
// Text with the character after the first '&' underlined and the '&' itself not shown.
void DrawHotKeyText(Display& display, int x, int y, std::string_view text, Colour colour);
// The text without its '&' marker, and the hot key (lower case) it marks, 0 for none.
std::string StripHotKey(std::string_view text);
char HotKeyOf(std::string_view text);

}  // namespace sorvane::kit
