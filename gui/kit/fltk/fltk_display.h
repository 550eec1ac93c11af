// The kit's display on FLTK 1.3 under X: every top-level kit window is one borderless FLTK window whose
// draw() paints the kit tree and whose input is only translated into kit events and queued. Text is
// drawn in DejaVu Sans through Xft.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "gui/kit/clock.h"
#include "gui/kit/display.h"

class Fl_RGB_Image;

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
  void Poll() override;
  bool Wait(int timeoutMs) override;
  void SetPointer(int image) override;
  void SetIcon(const Picture& picture) override;
  Clock& TheClock() override { return clock_; }

  // How often the window has been painted (tests wait for the first paint).
  int Paints(const Window& window) const;

  static constexpr int kFontSize = 13;

 private:
  class Native;
  FltkDisplay() = default;
  void Queue(const Event& event);

  InputSink* sink_ = nullptr;
  SteadyClock clock_;
  std::map<const Window*, std::unique_ptr<Native>> natives_;
  int pointer_ = 0;
  std::vector<unsigned char> iconPixels_;  // RGBA, kept for the icon image that FLTK refers to
  std::unique_ptr<Fl_RGB_Image> icon_;
};

}  // namespace sorvane::kit
