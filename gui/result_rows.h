// The lines of the result windows (information, check results): a label, a count right-aligned against a
// column, and templates whose "$"-marked figures stand out; with the OK and Help buttons they end with.
#pragma once

#include <cstdint>
#include <string>

#include "engine/api/records.h"
#include "gui/kit/object.h"
#include "gui/kit/window.h"

namespace sorvane::gui {

// printf-style formatting of a text that passes the translation hook first.
std::string FormatText(const char* format, ...);
// "($12.5$ MB)" for a sector count.
std::string InMb(uint64_t sectors);
// "(Cyl $1$, Hd $0$, Sect $1$)".
std::string Chs(uint16_t cylinder, uint16_t head, uint16_t sector);
// "$C:LABEL (FAT)$ Serial Number: $1234:ABCD$"; empty without a partition.
std::string VolumeLine(const char* kind, const pi* p);
std::string Geometry(uint16_t cylinders, uint16_t heads, uint16_t sectors);
// A template with one or two "%s" filled with counts grouped by thousands.
std::string OneCount(const char* templ, uint64_t value);
std::string TwoCounts(const char* templ, uint64_t a, uint64_t b);

// A label on the line of the values beside it.
void Label(kit::Window& w, int column, int row, const char* text);
// A label (none when it is null), a count right-aligned against the cell after the column, and a template at restColumn.
void CountRow(kit::Window& w, int labelColumn, int column, int row, const char* label, uint64_t value,
              const std::string& rest, int restColumn);
// A label and a template (no label when it is null).
void TemplateRow(kit::Window& w, int labelColumn, int column, int row, const char* label, const std::string& text);

// Closes the window of the object (an OK button).
int CloseOwnWindow(kit::Object& object, const kit::Event& event, int code);
// Shows the help context (a Help button).
kit::UserFunction HelpFor(int context);
void AddButton(kit::Window& w, int column, int row, const char* label, const std::string& id, kit::UserFunction f);
// The window starts at its OK button (okId), which Esc presses too.
void StartAtOk(kit::Window& window, const char* okId);

}  // namespace sorvane::gui
