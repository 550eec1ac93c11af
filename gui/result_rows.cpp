/*
 * Builds the rows of the result windows: the text helpers turn counts, geometry and volume data
 * into translated templates whose figures sit between '$' marks, and the layout helpers put a
 * label, a right-aligned count and such a template on one row. The button helpers post a close to
 * the button's own top-level window, open a help context, and make the OK button the window's
 * starting object, which Esc presses too.
 */
#include "gui/result_rows.h"

#include <cstdarg>
#include <cstdio>

#include "frontend/messages.h"
#include "frontend/partition_rows.h"
#include "gui/front_end.h"
#include "gui/kit/button.h"
#include "gui/kit/codes.h"
#include "gui/kit/prompt.h"
#include "gui/message_windows.h"

namespace sorvane::gui {


// The format is translated before vsnprintf fills it, so a translated template must keep the same
// conversions in the same order; anything past 511 characters is cut off, and vsnprintf always
// ends the buffer with a terminator.
std::string FormatText(const char* format, ...) {
  char buffer[512];
  va_list values;
  va_start(values, format);
  std::vsnprintf(buffer, sizeof buffer, TranslateText(format), values);
  va_end(values);
  return buffer;
}

// The prompt is 30 cells wide whatever the text's length, starting at the column's cell.
void Label(kit::Window& w, int column, int row, const char* text) {
  // On the same line as the values beside it, which are placed 2 pixels into their row.
  w.Add(std::make_unique<kit::Prompt>(
      kit::Pixels(column * kit::kCellWidth, row * kit::kCellHeight + 2, 30 * kit::kCellWidth, kit::kCellHeight),
      TranslateText(text)));
}

// A count right-aligned against the cell after the column, then its emphasised figure to the right.
void CountRow(kit::Window& w, int labelColumn, int column, int row, const char* label, uint64_t value,
              const std::string& rest, int restColumn) {
  if (label) Label(w, labelColumn, row, label);
  // The placeholder's identifier comes from the row alone ("P_ROW_7" for row 7), and
  // FillRightAligned finds the object by that identifier to put the value in.
  auto placeholder = std::make_unique<kit::Prompt>(kit::Cells(column, row), "XX");
  const std::string id = "P_ROW_" + std::to_string(row);
  placeholder->SetIdentifier(id);
  w.Add(std::move(placeholder));
  FillRightAligned(w, id, value);
  if (!rest.empty()) LayoutEmphasisText(restColumn, row, rest, w);
}

void TemplateRow(kit::Window& w, int labelColumn, int column, int row, const char* label, const std::string& text) {
  if (label) Label(w, labelColumn, row, label);
  LayoutEmphasisText(column, row, text, w);
}

std::string Chs(uint16_t c, uint16_t h, uint16_t s) {
  return FormatText("(Cyl $%s$, Hd $%s$, Sect $%s$)", Grouped(c).c_str(), Grouped(h).c_str(), Grouped(s).c_str());
}

std::string InMb(uint64_t sectors) { return FormatText("($%s$ MB)", MegabyteText(sectors).c_str()); }

std::string VolumeLine(const char* kind, const pi* p) {
  if (!p) return "";
  // The kind goes into the template before translation, so the text that gets translated differs
  // with the kind. The serial number is split into its high and low 16 bits as four upper-case hex
  // digits each: 0x1234ABCD gives 1234:ABCD.
  const std::string templ = std::string("$%c:%s (") + kind + ")$ Serial Number: $%04X:%04X$";
  return FormatText(templ.c_str(), static_cast<char>(p->DriveLetter), LabelText(p->Label).c_str(),
                static_cast<unsigned>(p->SerialNum >> 16), static_cast<unsigned>(p->SerialNum & 0xFFFF));
}

std::string Geometry(uint16_t c, uint16_t h, uint16_t s) {
  return FormatText("$%s$ Cyls, $%s$ Hds, $%s$ Sects", Grouped(c).c_str(), Grouped(h).c_str(), Grouped(s).c_str());
}

std::string OneCount(const char* templ, uint64_t value) { return FormatText(templ, Grouped(value).c_str()); }
std::string TwoCounts(const char* templ, uint64_t a, uint64_t b) {
  return FormatText(templ, Grouped(a).c_str(), Grouped(b).c_str());
}

int CloseOwnWindow(kit::Object& object, const kit::Event&, int code) {
  // Only a select acts, and only when there is an event manager; the close is posted to the
  // top-level window rather than to the button, so it is handled later, not during this call.
  if (code == kit::kLogicalSelect && Gui().events) {
    if (kit::Window* top = object.TopLevel()) Gui().events->Put(kit::TargetedEvent(kit::kEventClose, top->Self()));
  }
  return code;
}

kit::UserFunction HelpFor(int context) {
  return [context](kit::Object&, const kit::Event&, int code) {
    // Needs both the help system and the window manager; without either the press does nothing.
    if (code == kit::kLogicalSelect && Gui().help && Gui().windows) Gui().help->Show(*Gui().windows, context);
    return code;
  };
}

void AddButton(kit::Window& w, int column, int row, const char* label, const std::string& id, kit::UserFunction f) {
  // Every button is 12 cells by 1, with its label translated and centred.
  auto button = std::make_unique<kit::Button>(kit::Cells(column, row, 12, 1), TranslateText(label), 0x21,
                                              kit::kWindowCentreText, std::move(f));
  button->SetIdentifier(id);
  w.Add(std::move(button));
}

void StartAtOk(kit::Window& window, const char* okId) {
  kit::Object* ok = window.FindObject(okId);
  if (!ok) return;
  window.SetCurrent(ok);
  // The OK button takes the cancel number, and the OR adds the Esc-is-cancel flag to the window's
  // other flags, so Esc acts on OK; without an object named okId the window is left unchanged.
  ok->SetNumberId(kit::kNumberIdCancel);
  window.SetNumberId(window.NumberId() | kit::kNumberIdEscIsCancel);
}

}  // namespace sorvane::gui
