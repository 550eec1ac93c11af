/*
 * Reports an error through the modal message window, with OK as the only button and the default.
 */
#include "gui/kit/error_system.h"

#include "gui/kit/codes.h"
#include "gui/kit/modal.h"

namespace sorvane::kit {

void ErrorSystem::Report(WindowManager& manager, std::string_view title, std::string_view text) {
  RunMessageWindow(manager, title, text, kMessageOk, kMessageOk);
}

}  // namespace sorvane::kit
