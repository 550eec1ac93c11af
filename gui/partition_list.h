// The main window's partition list: one row per listed partition of the selected disk, drawn in the
// columns of the column header. The list's current row is the selected partition; changing it updates
// the commands and the bar. Also the drive buttons and the rule that enables the five commands.
#pragma once

#include <string>

#include "frontend/partition_rows.h"
#include "gui/kit/object.h"
#include "gui/kit/vertical_list.h"

namespace sorvane::gui {

class ListRow : public kit::Object {
 public:
  ListRow(int index, const RowInfo& row);

  int Index() const { return index_; }
  const RowInfo& Row() const { return row_; }
  void Draw(kit::Display& display) override;

 private:
  int index_;
  RowInfo row_;
};

class PartitionList : public kit::VerticalList {
 public:
  explicit PartitionList(kit::Placement placement);

  // Makes the row of the partition current, when the list has one.
  void SelectIndex(int index);
  int HandleEvent(const kit::Event& event) override;

 protected:
  void CurrentChanged() override;
};

// The identifier of a list row: "LBSTRING_3".
std::string RowIdentifier(int index);

// The list of the main window, or null while there is none.
PartitionList* FindPartitionList();
// Adds the rows of CurrentDisk and makes the row of CurrentPartition current.
void FillPartitionList(PartitionList& list);
// Rebuilds bar and list after a disk change or an operation; the index becomes CurrentPartition.
void RefreshPartitionList(int index);
// Enables, disables and relabels the five commands (buttons and pop-up items) for the partition.
void UpdateCommandStates(int index);
// User function of the drive buttons B_DRIVE_1 to B_DRIVE_4.
int OnDriveButton(kit::Object& object, const kit::Event& event, int code);

}  // namespace sorvane::gui
