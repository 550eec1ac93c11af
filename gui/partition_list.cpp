/*
 * Builds the main window's partition list and keeps it in step with the selection globals
 * CurrentDisk and CurrentPartition. RefreshPartitionList rebuilds the bar and the rows from the
 * engine, and FillPartitionList reselects the current row. When the user moves the current row,
 * CurrentPartition is written back and the commands and the bar follow. UpdateCommandStates
 * switches each command's button and pop-up item together, relabelling Move and Resize only when
 * the extended state changes. The drive buttons swap their pictures and switch CurrentDisk.
 */
#include "gui/partition_list.h"

#include <cstring>

#include "frontend/command_offer.h"
#include "frontend/messages.h"
#include "frontend/selection.h"
#include "gui/commands.h"
#include "gui/front_end.h"
#include "gui/kit/button.h"
#include "gui/kit/codes.h"
#include "gui/kit/display.h"
#include "gui/kit/event_manager.h"
#include "gui/kit/pop_up_menu.h"
#include "gui/partition_bar.h"
#include "gui/picture_objects.h"

namespace sorvane::gui {

using kit::Colour;

std::string RowIdentifier(int index) { return "LBSTRING_" + std::to_string(index); }

ListRow::ListRow(int index, const RowInfo& row) : Object(kit::Cells(0, 0, 100, 1)), index_(index), row_(row) {
  SetIdentifier(RowIdentifier(index));
}

void ListRow::Draw(kit::Display& display) {
  const kit::Region r = Area();
  // The highlight follows the selected partition, not the keyboard focus; the focus only adds an
  // outline.
  const bool selected = index_ == CurrentPartition;
  const kit::Palette palette = selected ? kit::kPaletteHighlight : kit::Palette{Colour::Black, Colour::White};
  display.Fill(r, palette.background);
  if (IsCurrent()) display.FocusOutline(r);
  const int cw = display.CellWidth();
  // Text is centred vertically in the row. Column constants count cells, so column * cw gives the
  // pixel offset from the row's left.
  const int y = r.top + (r.Height() - display.TextHeight()) / 2;
  auto text = [&](int column, std::string_view s) { display.Text(r.left + column * cw, y, s, palette.text); };
  // A right-aligned value ends at its column. With a cell width of 8 and end column 40, a 24-pixel
  // number starts at 8 * 40 - 24 = 296.
  auto rightAligned = [&](int column, std::string_view s) {
    display.Text(r.left + column * cw - display.TextWidth(s), y, s, palette.text);
  };
  // Logical partitions are indented four cells. This shifts both the drive letter and the label,
  // which sits two cells after it.
  const int indent = row_.Logical ? 4 : 0;
  text(indent, std::string(1, row_.DriveLetter) + ":");
  text(indent + 2, row_.Label);
  text(kColumnKind, row_.KindName);
  rightAligned(kColumnSizeEnd, row_.SizeMb);
  // The comparison uses the translated texts, so it holds in any language. For these two statuses,
  // the status text replaces the used and free columns.
  const bool statusInstead = std::strcmp(row_.Status, TranslateText("Check Failed")) == 0 ||
                             std::strcmp(row_.Status, TranslateText("Unformatted")) == 0;
  if (statusInstead) {
    text(kColumnStatus, row_.Status);
  } else {
    rightAligned(kColumnUsedEnd, row_.UsedMb);
    rightAligned(kColumnFreeEnd, row_.FreeMb);
  }
}

PartitionList::PartitionList(kit::Placement placement) : VerticalList(placement, kit::kWindowBorder) {
  SetIdentifier("PARTITION_LIST");
}

void PartitionList::SelectIndex(int index) {
  // An index with no row leaves the current row unchanged.
  if (auto* row = dynamic_cast<ListRow*>(FindObject(RowIdentifier(index)))) SetCurrent(row);
}

void PartitionList::CurrentChanged() {
  VerticalList::CurrentChanged();
  auto* row = dynamic_cast<ListRow*>(Current());
  // After SelectIndex during a fill, the row already equals CurrentPartition, so nothing more is
  // updated or redrawn.
  if (!row || row->Index() == CurrentPartition) return;
  // The row the user chose (by key, click, or a click on the bar) is the selected partition from now on.
  UpdateCommandStates(row->Index());
  CurrentPartition = static_cast<uint16_t>(row->Index());
  Redisplay();
  if (PartitionBar* bar = Gui().bar.Get()) bar->Redisplay();
}

int PartitionList::HandleEvent(const kit::Event& event) {
  if (event.type == kit::kEventMouse && kit::Logical(event) == kit::kLogicalRightDown) {
    // The row under the pointer becomes current as with the left button; then the bar's menu opens at
    // the click.
    kit::Event left = event;
    // Both a left press and a release are passed to the base list so that it handles a complete
    // click and moves the current row.
    left.button = kit::MouseButton::Left;
    VerticalList::HandleEvent(left);
    kit::Event release = left;
    release.action = kit::MouseAction::Release;
    VerticalList::HandleEvent(release);
    // The menu opens through an event queued to the bar, carrying the click's screen position.
    // Without a bar or a current row, no menu opens. The right press is answered done either way.
    if (PartitionBar* bar = Gui().bar.Get(); bar && Current()) {
      kit::Event open = kit::TargetedEvent(kPartitionMenuEvent, bar->Self());
      open.screen = event.screen;
      Gui().events->Put(open);
    }
    return kit::kAnswerDone;
  }
  return VerticalList::HandleEvent(event);
}

PartitionList* FindPartitionList() {
  kit::Window* main = Gui().mainWindow.Get();
  return main ? main->Find<PartitionList>("PARTITION_LIST") : nullptr;
}

void FillPartitionList(PartitionList& list) {
  // With no disks the list stays empty. A row that fails to load is skipped, so rows keep their
  // list indexes. For example, a failed entry 2 leaves LBSTRING_1 and LBSTRING_3.
  if (Gui().diskCount <= 0) return;
  const uint16_t count = CountPartitions(CurrentDisk);
  for (uint16_t i = 1; i <= count; ++i) {
    RowInfo row{};
    if (GetPartitionRow(CurrentDisk, i, nullptr, &row) != 0) continue;
    list.Add(std::make_unique<ListRow>(i, row));
  }
  list.SelectIndex(CurrentPartition);
}

namespace {

void SetPointer(int image) {
  if (Gui().events) Gui().events->SetPointer(image);
}

}  // namespace

void RefreshPartitionList(int index) {
  SetPointer(kit::kPointerWait);
  if (Gui().mainWindow) {
    // CurrentPartition is set before the bar is rebuilt and the list is filled, so both use the
    // new index. Without a main window, only the pointer changes.
    CurrentPartition = static_cast<uint16_t>(index);
    if (PartitionBar* bar = Gui().bar.Get()) bar->Rebuild();
    if (PartitionList* list = FindPartitionList()) {
      // The old rows are destroyed and the scroll reset before the new rows are added.
      list->DestroyChildren();
      list->ScrollTo(0);
      FillPartitionList(*list);
      list->Redisplay();
      UpdateCommandStates(CurrentPartition);
      list->HandleEvent(kit::TargetedEvent(kit::kEventListChanged, list->Self()));
    }
  }
  SetPointer(kit::kPointerNormal);
}

namespace {

// One command: its button in the options group and its item in the bar's menu; either may be missing.
struct Command {
  kit::Button* button;
  kit::PopUpItem* item;

  bool Enabled() const { return button && button->Selectable(); }
  void Enable(bool on) {
    // The button and the item are switched together, so the options group and the bar's menu offer
    // the same commands.
    SetSelectable(button, on);
    SetSelectable(item, on);
  }
  void Relabel(const char* label, CommandFunction function) {
    if (button) {
      button->SetText(TranslateText(label));
      button->SetUserFunction(function);
    }
    if (item) {
      item->SetText(TranslateText(label));
      item->SetUserFunction(function);
    }
  }
};

Command FindCommand(kit::Window& options, const char* button, const char* item) {
  PartitionBar* bar = Gui().bar.Get();
  // Without a bar there is no menu, so the item is null.
  return {options.Find<kit::Button>(button), bar ? bar->Menu().Find<kit::PopUpItem>(item) : nullptr};
}

}  // namespace

void UpdateCommandStates(int index) {
  kit::Window* main = Gui().mainWindow.Get();
  kit::Window* options = main ? main->Find<kit::Window>("G_OPTIONS") : nullptr;
  if (!options) return;
  pi* p = nullptr;
  const bool listed = Gui().diskCount > 0;
  // No partition at the index (an empty disk): nothing is offered, rather than what the last disk offered.
  const CommandOffer offer = listed && GetPartitionRow(CurrentDisk, static_cast<uint16_t>(index), &p, nullptr) == 0
                                 ? OfferedCommands(p)
                                 : CommandOffer{};
  Command check = FindCommand(*options, "CHECK_BUTN", "CHECK_ITEM");
  Command info = FindCommand(*options, "INFO_BUTN", "INFO_ITEM");
  Command move = FindCommand(*options, "MOVE_BUTN", "MOVE_ITEM");
  Command resize = FindCommand(*options, "RESIZE_BUTN", "RESIZE_ITEM");
  Command convert = FindCommand(*options, "CONVERT_BUTN", "CONVERT_ITEM");
  // A command is switched only when its button exists; an item whose button is missing keeps its
  // state.
  if (check.button) check.Enable(offer.Check);
  if (info.button) info.Enable(offer.Info);
  if (convert.button) convert.Enable(offer.Convert);
  if (resize.button) resize.Enable(offer.Resize);
  if (move.button) move.Enable(offer.Move);
  // Relabels only when the extended flag differs from the one applied last. For an extended
  // partition, Resize and Move become the right and left resize commands.
  if (offer.Extended != Gui().lastExtended) {
    if (offer.Extended) {
      resize.Relabel("&Resize >", OnResize);
      move.Relabel("< Re&size", OnResizeLeft);
    } else {
      resize.Relabel("&Resize", OnResize);
      move.Relabel("&Move", OnMove);
    }
    Gui().lastExtended = offer.Extended;
  }
}

int OnDriveButton(kit::Object& object, const kit::Event&, int code) {
  // Ignored while an operation runs. A click on the disk already shown does nothing.
  if (code != kit::kLogicalSelect || Gui().operationRunning) return code;
  auto* button = dynamic_cast<kit::Button*>(&object);
  if (!button || button->Value() == CurrentDisk) return code;
  CurrentPartition = 1;
  if (kit::Window* group = object.Parent()) {
    // The old button is found by the old CurrentDisk, so this must run before the assignment
    // below. The pictures swap only when that button is found in the same group.
    if (auto* old = group->Find<kit::Button>("B_DRIVE_" + std::to_string(CurrentDisk))) {
      button->SetPicture(LoadPicture(Gui().variant.driveSelected));
      button->SetSelected(true);
      old->SetPicture(LoadPicture(Gui().variant.driveNotSelected));
      old->SetSelected(false);
      button->Redisplay();
      old->Redisplay();
    }
  }
  CurrentDisk = static_cast<uint16_t>(button->Value());
  RefreshPartitionList(1);
  return code;
}

}  // namespace sorvane::gui
