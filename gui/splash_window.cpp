/*
 * Runs start-up as a sequence of timer ticks on the splash window. The first tick builds the main
 * window and keeps it, the next three only advance the step, and the fifth stops the timer and
 * posts a close to the splash. On removal the splash hands the main window to the window manager
 * and refreshes the command states. The picture is either one full picture, or a blank background
 * with one strip per entry stacked on it.
 */
#include "gui/splash_window.h"

#include "frontend/selection.h"
#include "gui/front_end.h"
#include "gui/kit/codes.h"
#include "gui/kit/event_manager.h"
#include "gui/main_window.h"
#include "gui/partition_list.h"
#include "gui/picture_objects.h"

namespace sorvane::gui {

SplashWindow::SplashWindow(bool shown) : Window(kit::Pixels(100, 0, kWidth, kHeight)), shown_(shown) {
  SetIdentifier("SPLASH_WIN");
  if (shown) {
    const std::vector<const char*>& strips = Gui().variant.splash;
    if (strips.size() == 1) {
      Add(std::make_unique<PictureObject>(kit::Pixels(0, 0, kWidth, kHeight), LoadPicture(strips[0]), true));
    } else {
      Add(std::make_unique<PictureObject>(kit::Pixels(0, 0, kWidth, kHeight), nullptr, true));
      for (size_t n = 0; n < strips.size(); ++n) {
        // Strips start one pixel in from the edge and lie kSplashStripRows apart: strip n = 2 tops
        // at 1 + 2 × kSplashStripRows.
        const int top = 1 + static_cast<int>(n) * kSplashStripRows;
        Add(std::make_unique<PictureObject>(kit::Pixels(1, top, kWidth - 2, kSplashStripRows), LoadPicture(strips[n]),
                                            false));
      }
    }
  } else {
    SetVisible(false);
  }
}

void SplashWindow::StartTicks() {
  // A second call while a timer runs starts nothing; the same interval serves as the first delay
  // and as the repeat.
  if (!Gui().events || timer_ != 0) return;
  const int interval = shown_ ? kShownTickMs : kHiddenTickMs;
  timer_ = Gui().events->StartTimer(Self(), kit::kEventTimer, interval, interval);
}

int SplashWindow::HandleEvent(const kit::Event& event) {
  if (event.type == kit::kEventTimer) {
    switch (step_) {
      case 1: {
        // Kept by the splash until its removal hands it to the window manager.
        mainWindow_ = BuildMainWindow();
        step_ = 2;
        break;
      }
      case 2:
      case 3:
      case 4: ++step_; break;
      case 5:
        // Step 6 falls to the default, so any tick that is still queued is ignored.
        Gui().events->StopTimer(timer_);
        timer_ = 0;
        Gui().events->Put(kit::TargetedEvent(kit::kEventClose, Self()));
        step_ = 6;
        break;
      default: break;
    }
    return kit::kAnswerDone;
  }
  if (event.type == kit::kEventRemoved) {
    // Removal can come before step 5, so the timer is stopped here as well; a timer_ of 0 means
    // there is none.
    if (timer_ != 0 && Gui().events) Gui().events->StopTimer(timer_);
    timer_ = 0;
    // Without a window manager the built main window stays owned here and is destroyed with the
    // splash.
    if (mainWindow_ && Gui().windows) {
      Gui().windows->Add(std::move(mainWindow_));
      UpdateCommandStates(CurrentPartition);
      if (Gui().events) Gui().events->SetPointer(kit::kPointerNormal);
    }
    }
  return Window::HandleEvent(event);
}

}  // namespace sorvane::gui
