// A button: a text, a picture, or both; a radio button; a button that repeats while held; a button that
// reports a quick second click. Pressing it selects it: a radio button becomes the selected one of its
// siblings, then the user function is called with kLogicalSelect (kLogicalDoubleClick for a quick second
// click), or, without a user function, the button's value is put into the queue as an event for its
// window (a value of kEventClose closes the window).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gui/kit/object.h"
#include "gui/kit/picture.h"

namespace sorvane::kit {

class Button : public Object {
 public:
  // A second click this soon after the first is a double click.
  static constexpr int kDoubleClickMs = 500;

  Button(Placement placement, std::string text, unsigned buttonFlags = 0, unsigned windowFlags = 0,
         UserFunction function = {}, int value = 0);

  const std::string& Text() const { return text_; }
  void SetText(std::string text);
  void SetPicture(std::shared_ptr<const Picture> picture);
  const Picture* GetPicture() const { return picture_.get(); }
  unsigned ButtonFlags() const { return buttonFlags_; }
  int Value() const { return value_; }
  bool Selected() const { return selected_; }
  void SetSelected(bool selected);
  // A hot key other than the text's '&' letter (the drive buttons' digits).
  void SetHotKey(char key) { hotKey_ = key; }
  bool Pressed() const { return pressed_; }

  // Selects the button with the code (kLogicalSelect or kLogicalDoubleClick).
  void Select(int code);

  // Auto-repeat of every button with kButtonRepeat, in the kit's time unit of 10 ms: the delay before the
  // first repeat and the interval between repeats. Program-wide, as the program sets them.
  static void SetRepeatTiming(int delayUnits, int intervalUnits);
  static int RepeatDelayUnits();
  static int RepeatIntervalUnits();

  int HandleEvent(const Event& event) override;
  void Draw(Display& display) override;
  void Activate(int code) override { Select(code); }
  char HotKey() const override;
  int DefaultHeight() const override;

 protected:
  // The face of the button inside its frame; a pop-up item draws itself flat.
  virtual void DrawFace(Display& display, const Region& face);

 private:
  void Release(bool inside);
  void StopRepeat();

  std::string text_;
  std::shared_ptr<const Picture> picture_;
  unsigned buttonFlags_;
  int value_;
  bool selected_ = false;
  bool pressed_ = false;
  char hotKey_ = 0;
  int repeatTimer_ = 0;
  int64_t lastClickMs_ = -1;
};

}  // namespace sorvane::kit
