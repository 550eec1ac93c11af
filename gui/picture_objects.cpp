/*
 * Small, unselectable objects of the main window: a black prompt, a picture with an optional
 * frame, the colour legend and the list's column header. The legend places six swatches and six
 * labels in two columns of three rows. The row spacing comes from the legend's height, and the
 * second column from the width of the translated word "Extended". ColumnHeader uses the same
 * column constants as ListRow, so each heading lines up with the values below it.
 */
#include "gui/picture_objects.h"

#include "engine/api/records.h"
#include "frontend/messages.h"
#include "gui/front_end.h"
#include "gui/kit/codes.h"
#include "gui/kit/display.h"
#include "gui/partition_bar.h"

namespace sorvane::gui {

using kit::Colour;

ColourPrompt::ColourPrompt(kit::Placement placement, std::string text, unsigned windowFlags)
    : Prompt(placement, std::move(text), windowFlags) {
  SetColour(Colour::Black);
}

PictureObject::PictureObject(kit::Placement placement, std::shared_ptr<const kit::Picture> picture, bool framed)
    : Object(placement, kit::kWindowNonSelectable), picture_(std::move(picture)), framed_(framed) {}

void PictureObject::Draw(kit::Display& display) {
  const kit::Region r = Area();
  if (framed_) display.Outline(r, Colour::Black);
  // A framed picture is drawn one pixel in, inside its outline.
  if (picture_) display.DrawPicture(r.left + (framed_ ? 1 : 0), r.top + (framed_ ? 1 : 0), *picture_);
}

namespace {

// The six swatches of the legend, in pixels of the legend window, each on the row of its label.
class LegendSwatches : public kit::Object {
 public:
  LegendSwatches(kit::Placement placement, int secondColumn, int rowSpacing)
      : Object(placement, kit::kWindowNonSelectable), second_(secondColumn), d_(rowSpacing) {}

  void Draw(kit::Display& display) override {
    const kit::Region r = Area();
    // Rows are d + 16 pixels apart; with d of 10 they start at 5, 31 and 57.
    const int rows[3] = {5, d_ + 21, 2 * d_ + 37};
    const Colour colours[6] = {BoxColour(kKindFat, 0),  BoxColour(kKindHpfs, 0), BoxColour(kKindExtended, 0),
                               BoxColour(kKindFree, 0), BoxColour(0x83, 0),       BoxColour(kKindFat, kPiUnformatted)};
    for (int i = 0; i < 6; ++i) {
      // Swatches 0 to 2 form the left column and 3 to 5 the right, and i % 3 picks the row.
      const int x = r.left + (i < 3 ? 1 : second_);
      const kit::Region swatch = kit::RegionOf(x, r.top + rows[i % 3], 12, 16);
      display.Outline(swatch, Colour::Black);
      // Each 12 by 16 swatch gets a black outline, and its fill is inset by one pixel.
      display.Fill(swatch.Inset(1), colours[i]);
    }
  }

 private:
  int second_;
  int d_;
};

}  // namespace

LegendWindow::LegendWindow(kit::Placement placement, const kit::Display& display)
    : Window(placement, kit::kWindowNonSelectable) {
  SetIdentifier("LEGEND");
  const int e = display.TextWidth(TranslateText("Extended"));
  const int h = display.TextHeight();
  // d splits the height left over after 58 pixels between two gaps: a 90-pixel legend gives (90 -
  // 58) / 2 = 16.
  const int d = (kit::ToPixelsY(placement.unit, placement.height) - 58) / 2;
  // o centres the text on a 16-pixel swatch: text 12 pixels high gives o = 2.
  const int o = (16 - h) / 2;
  // Right-column labels at e + 41 sit 16 pixels past their swatches, just as the left labels at 17
  // do.
  const int second = e + 25;
  Add(std::make_unique<LegendSwatches>(kit::Pixels(0, 0, 220, 90), second, d));
  struct Label {
    const char* text;
    int x;
    int y;
  };
  const Label labels[6] = {{"FAT", 17, o + 3},          {"HPFS", 17, d + o + 19},
                           {"Extended", 17, 2 * d + o + 35}, {"Free", e + 41, o + 3},
                           {"Other", e + 41, d + o + 19},    {"Unformatted", e + 41, 2 * d + o + 35}};
  for (const Label& label : labels) {
    const std::string text = TranslateText(label.text);
    // Each label is two pixels wider than its translated text.
    Add(std::make_unique<ColourPrompt>(kit::Pixels(label.x, label.y, display.TextWidth(text) + 2, h), text));
  }
}

ColumnHeader::ColumnHeader(kit::Placement placement) : Object(placement, kit::kWindowNonSelectable) {}

void ColumnHeader::Draw(kit::Display& display) {
  const kit::Region r = Area();
  display.Fill(r, kit::kPaletteNormal.background);
  const int cw = display.CellWidth();
  const int y = r.top + (r.Height() - display.TextHeight()) / 2;
  const Colour c = kit::kPaletteNormal.text;
  display.Text(r.left, y, TranslateText("Volume"), c);
  display.Text(r.left + kColumnKind * cw, y, TranslateText("Type"), c);
  // The size headings are right-aligned to the end columns of ListRow, so each heading ends where
  // its numbers end.
  for (auto [text, end] : {std::pair{"Size MB", kColumnSizeEnd}, {"Used MB", kColumnUsedEnd}, {"Free MB", kColumnFreeEnd}}) {
    const std::string s = TranslateText(text);
    display.Text(r.left + end * cw - display.TextWidth(s), y, s, c);
  }
}

}  // namespace sorvane::gui
