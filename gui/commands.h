// The five commands of the main window's buttons and the bar's pop-up menu. Each acts on the selected
// partition and does nothing while another operation runs.
#pragma once

#include "gui/kit/object.h"

namespace sorvane::gui {

using CommandFunction = int (*)(kit::Object& object, const kit::Event& event, int code);

int OnCheck(kit::Object& object, const kit::Event& event, int code);
int OnInfo(kit::Object& object, const kit::Event& event, int code);
int OnMove(kit::Object& object, const kit::Event& event, int code);
int OnResize(kit::Object& object, const kit::Event& event, int code);
// Move of an extended partition: its left boundary.
int OnResizeLeft(kit::Object& object, const kit::Event& event, int code);
int OnConvert(kit::Object& object, const kit::Event& event, int code);

// How often a command reached the point where it would call the engine (tests of the operation guard).
int CommandsStarted();

}  // namespace sorvane::gui
