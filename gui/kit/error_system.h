// The error system: reports shown as a modal message with an OK button under their title; the call
// returns once the user has closed it. Tests put a recording error system in its place.
#pragma once

#include <string_view>

namespace sorvane::kit {

class WindowManager;

class ErrorSystem {
 public:
  virtual ~ErrorSystem() = default;
  virtual void Report(WindowManager& manager, std::string_view title, std::string_view text);
};

}  // namespace sorvane::kit
