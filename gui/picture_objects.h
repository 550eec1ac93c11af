// The main window's self-drawn pieces: pictures from the data file (splash, About), the colour legend,
// the column header over the partition list, and prompts whose text is always black.
#pragma once

#include <memory>
#include <string>

#include "gui/kit/picture.h"
#include "gui/kit/prompt.h"
#include "gui/kit/window.h"

namespace sorvane::gui {

// A prompt drawn in black whatever the colour of other prompts: the emphasised pieces of a line.
class ColourPrompt : public kit::Prompt {
 public:
  ColourPrompt(kit::Placement placement, std::string text, unsigned windowFlags = 0);
};

// A picture of the data file, optionally in a black one-pixel frame; a picture that is not there is not
// drawn. It never takes the focus.
class PictureObject : public kit::Object {
 public:
  PictureObject(kit::Placement placement, std::shared_ptr<const kit::Picture> picture, bool framed);
  bool HasPicture() const { return picture_ != nullptr; }
  void Draw(kit::Display& display) override;

 private:
  std::shared_ptr<const kit::Picture> picture_;
  bool framed_;
};

// The colour legend: six swatches in two columns with their names, the fill colours of the partition bar.
class LegendWindow : public kit::Window {
 public:
  // In pixels; the texts are measured on the display.
  LegendWindow(kit::Placement placement, const kit::Display& display);
  bool CanBeCurrent() const override { return false; }
};

// The headings over the partition list's columns.
class ColumnHeader : public kit::Object {
 public:
  explicit ColumnHeader(kit::Placement placement);
  bool CanBeCurrent() const override { return false; }
  void Draw(kit::Display& display) override;
};

// Column positions (in cells from the row's left edge) shared by the header and the rows.
constexpr int kColumnKind = 22;
constexpr int kColumnSizeEnd = 44;
constexpr int kColumnUsedEnd = 54;
constexpr int kColumnFreeEnd = 64;
constexpr int kColumnStatus = 52;

}  // namespace sorvane::gui
