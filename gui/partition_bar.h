// The partition bar: the selected disk drawn to scale above the partition list, the current partition's
// box sunken. A left click on a box makes its partition current (through the list); a right click does
// the same and opens the pop-up menu of the five commands at the click.
#pragma once

#include <memory>
#include <vector>

#include "gui/kit/colour.h"
#include "gui/kit/object.h"
#include "gui/kit/pop_up_menu.h"
#include "gui/partition_bar_layout.h"

namespace sorvane::gui {

class PartitionBar : public kit::Object {
 public:
  // At the cell placement; the boxes are built at once from CurrentDisk.
  explicit PartitionBar(kit::Placement placement);
  ~PartitionBar() override;

  // Builds the boxes again from the engine's lists and redraws.
  void Rebuild();
  const std::vector<BarBox>& Boxes() const { return boxes_; }
  // A box's rectangle in pixels of the top-level window.
  kit::Region BoxArea(const BarBox& box) const;
  kit::PopUpMenu& Menu() { return *menu_; }

  // Bar width and height in pixels, from the placement in cells.
  int BarWidth() const;
  int BarHeight() const;

  bool CanBeCurrent() const override { return false; }
  int HandleEvent(const kit::Event& event) override;
  void Draw(kit::Display& display) override;

 private:
  void DrawBox(kit::Display& display, const BarBox& box) const;
  void SelectPartition(int index);

  std::vector<BarBox> boxes_;
  std::unique_ptr<kit::PopUpMenu> menu_;
};

// The fill colour of a box, and the colour of its label.
kit::Colour BoxColour(uint8_t kind, uint8_t flags);
kit::Colour LabelColour(uint8_t kind, uint8_t flags);

}  // namespace sorvane::gui
