// Windows that hold the program until they are answered: a nested event loop, the message window built
// on it, and the event pump that keeps windows alive while an operation runs inside a handler.
#pragma once

#include <memory>
#include <string_view>

namespace sorvane::kit {

class EventManager;
class Window;
class WindowManager;

// Adds the window and dispatches events until *answer is set (nonzero) or the window has gone, then takes
// the window away. Answers *answer, or `otherwise` when the window went without one or no input can
// come. An exit event met on the way is put back for the outer loop and ends this one; once the program
// was asked to end (EventManager::RequestExit) the window is not even shown. While the window waits the
// pointer is the normal one; the pointer from before comes back when it goes.
int RunModal(WindowManager& manager, std::unique_ptr<Window> window, const std::shared_ptr<int>& answer,
             int otherwise);

// A message window: the text (lines broken at "\n", a "\r" before it ignored, and at blanks where a line is
// longer than the screen holds) under the title, with the buttons of the set (kMessageOk, kMessageYes,
// kMessageNo, kMessageCancel), the default one current. Answers kAnswerOk, kAnswerYes, kAnswerNo or
// kAnswerCancel for the button pressed; Esc, closing the window, or input that has ended answer the set's
// negative button (Cancel, else No, else OK).
int RunMessageWindow(WindowManager& manager, std::string_view title, std::string_view text, unsigned buttons,
                     unsigned defaultButton);

// One poll of the pump: the next event, without waiting, dispatched. False when the queue was empty. The
// pumps never dispatch an exit event: it stays in front of the queue for the loop it ends, and a pump that
// meets it stops.
bool PumpOnce(WindowManager& manager);
// Puts a marker event of the type behind the queued events, then polls until the marker itself has been
// dispatched or maxPolls polls have run. Answers the number of polls.
int PumpUntilMarker(WindowManager& manager, int markerType, int maxPolls = 100);
// Polls maxPolls times, or until an event of the type has been dispatched. Answers the number of polls.
int PumpPolls(WindowManager& manager, int maxPolls, int stopType);

}  // namespace sorvane::kit
