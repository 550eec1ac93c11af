// Notices for the user that arise below the front end (a disk left out, the restart at the end, a check's
// summary). Nothing below a front end prints: it hands the text to the sink the front end installed, which
// shows it on a console or in a window. Header-only, so that a platform layer can use it without linking
// anything of the engine.
#pragma once

#include <functional>
#include <string>

namespace sorvane {

enum class Notice {
  DiskProblem,   // one line "<disk>: <what is wrong>", without its line break
  Restart,       // which disks need the machine restarted; whole lines
  CheckSummary,  // a check's statistics; whole lines
};

// Why a disk is not used, in the words both the disk scan and a platform layer give behind "<disk>: ".
inline constexpr char kDiskSmallerThanOneCylinder[] = "not used: smaller than one cylinder";
inline constexpr char kDiskAfterALeftOutOne[] = "not used: a disk named before it is left out";

using NoticeSink = std::function<void(Notice kind, const std::string& text)>;

inline NoticeSink& CurrentNoticeSink() {
  static NoticeSink sink;
  return sink;
}

// Installed by the front end before it opens the engine; an empty sink drops every notice.
inline void SetNoticeSink(NoticeSink sink) { CurrentNoticeSink() = std::move(sink); }

inline void Notify(Notice kind, const std::string& text) {
  if (const NoticeSink& sink = CurrentNoticeSink()) sink(kind, text);
}

}  // namespace sorvane
