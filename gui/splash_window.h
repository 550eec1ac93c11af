// The splash window and the start-up sequencer it runs on the timer's ticks: the first tick builds the
// main window, the fifth closes the splash, and the splash's removal puts the main window on the screen.
// Without the splash shown the window stays registered (it takes the ticks) but is never mapped.
#pragma once

#include <memory>

#include "gui/kit/window.h"

namespace sorvane::gui {

class SplashWindow : public kit::Window {
 public:
  static constexpr int kWidth = 398;
  static constexpr int kHeight = 300;
  static constexpr int kShownTickMs = 1200;
  static constexpr int kHiddenTickMs = 50;

  explicit SplashWindow(bool shown);
  // Starts the ticks; the window must be registered with the window manager by then.
  void StartTicks();
  int Step() const { return step_; }
  int HandleEvent(const kit::Event& event) override;

 private:
  bool shown_;
  int step_ = 1;
  int timer_ = 0;
  std::unique_ptr<kit::Window> mainWindow_;
};

}  // namespace sorvane::gui
