// A display without a screen: it keeps the mapped windows, records every drawing call of their Paint,
// measures text at a fixed width per character, and takes its input from a script. Its clock moves
// only when the kit waits (by the timeout it waits for) or when a test moves it.
#pragma once

#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "gui/kit/clock.h"
#include "gui/kit/display.h"

namespace sorvane::kit {

struct DrawCall {
  enum class Kind { Line, Fill, Outline, Focus, Text, Picture };
  Kind kind;
  const Window* window;  // the window being painted
  Region region;         // a line runs from (left, top) to (right, bottom); text and pictures start there
  Colour colour;
  std::string text;
};

class HeadlessDisplay : public Display {
 public:
  static constexpr int kCharWidth = 7;
  static constexpr int kTextHeight = 14;
  static constexpr int kTextBaseline = 11;

  HeadlessDisplay(int screenWidth = 1024, int screenHeight = 768);

  int ScreenWidth() const override { return screenWidth_; }
  int ScreenHeight() const override { return screenHeight_; }
  void Map(Window& window) override;
  void Unmap(Window& window) override;
  void Raise(Window& window) override;
  void Moved(Window&) override {}
  void Invalidate(Window& window) override;

  void Line(int x1, int y1, int x2, int y2, Colour colour) override;
  void Fill(const Region& region, Colour colour) override;
  void Outline(const Region& region, Colour colour) override;
  void FocusOutline(const Region& region) override;
  void Text(int x, int y, std::string_view text, Colour colour) override;
  void DrawPicture(int x, int y, const Picture& picture) override;
  int TextWidth(std::string_view text) const override;
  int TextHeight() const override { return kTextHeight; }
  int TextBaseline() const override { return kTextBaseline; }

  void SetSink(InputSink* sink) override { sink_ = sink; }
  void WatchDescriptor(int fd, std::function<void()> ready) override;
  // Hands a watched descriptor's readiness and the scripted input over, then paints every window that asked
  // for it.
  void Poll() override;
  // Input is waiting, or a watched descriptor is readable: true. Otherwise the idle hook runs (it may script
  // input or move the clock and answers whether it did); when it did nothing the clock moves by the
  // timeout, and with no timeout nothing can come: false.
  bool Wait(int timeoutMs) override;
  void Iconify(Window& window) override { iconified.push_back(&window); }
  void SetProgramClass(std::string name, std::string className) override {
    programName = std::move(name);
    programClass = std::move(className);
  }
  void SetPointer(int image) override { pointer_ = image; }
  void SetIcon(const Picture& picture) override { icon = picture; }
  Clock& TheClock() override { return clock_; }

  // Test side.
  // Another screen size, for windows placed from now on.
  void SetScreenSize(int width, int height) {
    screenWidth_ = width;
    screenHeight_ = height;
  }
  void Script(const Event& event) { input_.push_back(event); }
  // Runs when the kit would wait for input; answers true when it scripted something.
  void SetIdle(std::function<bool()> idle) { idle_ = std::move(idle); }
  ManualClock& Time() { return clock_; }
  bool IsMapped(const Window& window) const { return mapped_.count(&window) != 0; }
  std::size_t MappedCount() const { return mapped_.size(); }
  // Mapped windows bottom to top.
  const std::vector<const Window*>& Stacking() const { return stacking_; }
  int Pointer() const { return pointer_; }
  // Paints the window now (whether or not it asked), recording its calls.
  void PaintNow(Window& window);
  std::vector<DrawCall> calls;
  Picture icon;  // the icon the program set (none: 0 x 0)
  std::vector<const Window*> iconified;  // the windows minimized, in order
  std::string programName, programClass;

 private:
  int screenWidth_;
  int screenHeight_;
  InputSink* sink_ = nullptr;
  std::deque<Event> input_;
  std::function<bool()> idle_;
  struct Watch {
    int fd;
    std::function<void()> ready;
  };
  std::vector<Watch> watches_;
  // Reads every readable watched descriptor empty and calls its function; answers whether one was.
  bool ServeWatches();
  ManualClock clock_;
  std::set<const Window*> mapped_;
  std::vector<const Window*> stacking_;
  std::vector<Window*> invalid_;
  const Window* painting_ = nullptr;
  int pointer_ = 0;
};

}  // namespace sorvane::kit
