/*
 * Builds a window's system menu from a fixed table of items, each tied to a window command, and
 * later switches which items can be chosen. Items hold only a handle to the window, so a choice
 * made after the window is gone does nothing.
 */
#include "gui/kit/system_menu.h"

#include "gui/kit/codes.h"
#include "gui/kit/event_manager.h"
#include "gui/kit/pop_up_menu.h"
#include "gui/kit/window.h"
#include "gui/kit/window_manager.h"

namespace sorvane::kit {

namespace {

struct SystemItem {
  unsigned bit;
  const char* label;
  const char* identifier;
  void (*run)(Window& window);
};

void AskToClose(Window& window) {
  if (WindowManager* manager = window.RegisteredWith()) {
    // Close is posted as an event carrying kCloseFromSystem rather than done at once. A window
    // that is not registered is not closed.
    Event close = TargetedEvent(kEventClose, window.Self());
    close.value = kCloseFromSystem;
    manager->Events().Put(close);
  }
}

constexpr SystemItem kItems[] = {
    {kSystemRestore, "&Restore", "SYSTEM_RESTORE", [](Window& w) { w.Restore(); }},
    {kSystemMove, "&Move", "SYSTEM_MOVE", [](Window& w) { w.StartKeyboardMove(); }},
    {kSystemSize, "&Size", "SYSTEM_SIZE", [](Window& w) { w.StartKeyboardSize(); }},
    {kSystemMinimize, "Mi&nimize", "SYSTEM_MINIMIZE", [](Window& w) { w.Minimize(); }},
    {kSystemMaximize, "Ma&ximize", "SYSTEM_MAXIMIZE", [](Window& w) { w.Maximize(); }},
    {kSystemClose, "&Close     Alt+F4", "SYSTEM_CLOSE", AskToClose},
};

}  // namespace

std::unique_ptr<PopUpMenu> BuildSystemMenu(Window& owner) {
  auto menu = std::make_unique<PopUpMenu>();
  menu->SetIdentifier("SYSTEM_MENU");
  const Handle<Window> window = owner.SelfAs<Window>();
  bool any = false;
  for (const SystemItem& item : kItems) {
    if ((owner.SystemItems() & item.bit) == 0) continue;
    // The separator goes in only when some item comes before Close.
    if (item.bit == kSystemClose && any) menu->AddSeparator();
    auto added = std::make_unique<PopUpItem>(item.label, [window, run = item.run](Object&, const Event&, int code) {
      // Only kLogicalSelect runs the command, and the code is answered unchanged.
      if (Window* w = window.Get(); w && code == kLogicalSelect) run(*w);
      return code;
    });
    added->SetIdentifier(item.identifier);
    menu->AddItem(std::move(added));
    any = true;
  }
  return menu;
}

void UpdateSystemMenu(PopUpMenu& menu, const Window& owner) {
  const bool maximized = owner.Maximized();
  // Restore follows Resized(). Move, Size and Maximize are off while the window is maximized.
  // Minimize and Close are never changed.
  const std::pair<const char*, bool> states[] = {
      {"SYSTEM_RESTORE", owner.Resized()}, {"SYSTEM_MOVE", !maximized}, {"SYSTEM_SIZE", !maximized},
      {"SYSTEM_MAXIMIZE", !maximized}};
  for (const auto& [identifier, enabled] : states) {
    // Items the window does not offer are not in the menu, so they are skipped.
    if (Object* item = menu.FindObject(identifier)) {
      if (enabled) {
        item->ClearWindowFlags(kWindowNonSelectable);
      } else {
        item->AddWindowFlags(kWindowNonSelectable);
      }
    }
  }
}

}  // namespace sorvane::kit
