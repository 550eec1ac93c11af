// The system menu of a top-level window: Restore, Move, Size, Minimize, Maximize and Close, as many of them
// as the window offers, in that order, with a line before Close. Each item runs the window's own command;
// an item that does not apply at the moment (Restore of a window at its own size, Maximize of a maximized
// one) is shown but cannot be chosen.
#pragma once

#include <memory>

namespace sorvane::kit {

class PopUpMenu;
class Window;

std::unique_ptr<PopUpMenu> BuildSystemMenu(Window& owner);
// Enables and disables the items for the window's present state.
void UpdateSystemMenu(PopUpMenu& menu, const Window& owner);

}  // namespace sorvane::kit
