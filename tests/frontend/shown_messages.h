// Records the messages the front-end library hands to the display while alive, as "code: text" lines.
#pragma once

#include <string>

#include "frontend/messages.h"

class ShownMessages {
 public:
  ShownMessages() {
    shown_().clear();
    SetMessageDisplay([](int code, const char* text) { shown_() += std::to_string(code) + ": " + text + "\n"; },
                      MessageForm::Window);
  }
  ~ShownMessages() { SetMessageDisplay(nullptr, MessageForm::Window); }
  ShownMessages(const ShownMessages&) = delete;
  ShownMessages& operator=(const ShownMessages&) = delete;
  const std::string& Text() const { return shown_(); }

 private:
  static std::string& shown_() {
    static std::string shown;
    return shown;
  }
};
