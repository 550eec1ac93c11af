// The kit's display on FLTK 1.3 under X: every top-level kit window is one borderless FLTK window whose
// draw() paints the kit tree and whose input is only translated into kit events and queued. Text is
// drawn in DejaVu Sans through Xft. On the desktop each window carries its title as its name and the
// program's class; the program's own window is in the task list, the others stand with it, pop-ups are
// left to no window manager; a place or size the window manager gives a window becomes the kit's.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gui/kit/clock.h"
#include "gui/kit/display.h"

class Fl_RGB_Image;
class Fl_Window;

namespace sorvane::kit {

class FltkDisplay : public Display {
 public:
  // The display on the X server of $DISPLAY, or null when none can be opened.
  static std::unique_ptr<FltkDisplay> Open();
  ~FltkDisplay() override;

  int ScreenWidth() const override;
  int ScreenHeight() const override;
  void Map(Window& window) override;
  void Unmap(Window& window) override;
  void Raise(Window& window) override;
  void Moved(Window& window) override;
  void Invalidate(Window& window) override;
  void Iconify(Window& window) override;
  void Settle() override;
  void SetProgramClass(std::string name, std::string className) override;

  void Line(int x1, int y1, int x2, int y2, Colour colour) override;
  void Fill(const Region& region, Colour colour) override;
  void Outline(const Region& region, Colour colour) override;
  void FocusOutline(const Region& region) override;
  void Text(int x, int y, std::string_view text, Colour colour) override;
  void DrawPicture(int x, int y, const Picture& picture) override;
  int TextWidth(std::string_view text) const override;
  int TextHeight() const override;
  int TextBaseline() const override;

  void SetSink(InputSink* sink) override { sink_ = sink; }
  void WatchDescriptor(int fd, std::function<void()> ready) override;
  void Poll() override;
  bool Wait(int timeoutMs) override;
  void SetPointer(int image) override;
  void SetIcon(const Picture& picture) override;
  Clock& TheClock() override { return clock_; }

  // How often the window has been painted (tests wait for the first paint).
  int Paints(const Window& window) const;
  // The X window that shows the kit window, 0 while there is none (tests read its properties).
  unsigned long NativeId(const Window& window) const;

  static constexpr int kFontSize = 13;

 private:
  class Native;
  struct Watch {
    int fd;
    std::function<void()> ready;
  };
  FltkDisplay() = default;
  void Queue(const Event& event);
  // The caption the desktop shows for the window.
  std::string CaptionOf(const Window& window) const;
  // The shown native window of the program's own window in the task list, or null.
  Fl_Window* TaskListWindow() const;
  static void WatchReady(int fd, void* watch);

  InputSink* sink_ = nullptr;
  SteadyClock clock_;
  std::map<const Window*, std::unique_ptr<Native>> natives_;
  int pointer_ = 0;
  std::vector<unsigned char> iconPixels_;  // RGBA, kept for the icon image that FLTK refers to
  std::unique_ptr<Fl_RGB_Image> icon_;
  std::string programName_ = "sorvane";
  std::string programClass_ = "Sorvane";
  std::vector<std::unique_ptr<Watch>> watches_;
};

}  // namespace sorvane::kit
