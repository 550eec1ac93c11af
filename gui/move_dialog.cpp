// The Move Partition dialog: the new place set by dragging the bar, by typing the free space wanted before
// or after the partition, or by the arrows, which step by whole cylinders; OK moves the partition there.
#include <cstdio>

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "frontend/messages.h"
#include "frontend/operation_limits.h"
#include "frontend/partition_rows.h"
#include "frontend/typed_megabytes.h"
#include "gui/kit/codes.h"
#include "gui/move_resize_graph.h"
#include "gui/operation_dialogs.h"
#include "gui/partition_dialog.h"

namespace sorvane::gui {

namespace {

constexpr const char* kBefore = "MOVE_SPACE_BEFORE";
constexpr const char* kAfter = "MOVE_SPACE_AFTER";

void WriteSpace(MoveResizeGraph& graph, bool redisplay) {
  SetMbField(graph, kBefore, graph.mbBefore, redisplay);
  SetMbField(graph, kAfter, graph.mbAfter, redisplay);
}

// Free space typed before (or after) the partition: beyond the room it goes to that end, below 0 to the
// other, otherwise to the grid position nearest the typed place. A value equal to the one shown changes
// nothing.
int OnMoveSpaceField(kit::Object& object, bool before, int code) {
  std::optional<double> typed;
  MoveResizeGraph* graph = TypedIntoField(object, code, &typed);
  if (!graph) return code;
  MoveResizeGraph& g = *graph;
  const double maxFree = SectorsToMegabytes(g.maxStart - g.minStart);
  if (!typed) {
    WriteSpace(g, true);
    return code;
  }
  if (ShownValue(*typed) == ShownValue(before ? g.mbBefore : g.mbAfter)) return code;
  if (*typed > maxFree) {
    g.newStart = before ? g.maxStart : g.minStart;
  } else if (*typed < 0) {
    g.newStart = before ? g.minStart : g.maxStart;
  } else {
    const uint64_t sectors = MegabytesToSectors(*typed);
    g.newStart = g.SnapMove(before ? static_cast<uint64_t>(g.minStart) + sectors : Room(g.maxStart, sectors));
  }
  if (*typed > maxFree || *typed < 0) {
    const bool atEnd = g.newStart == g.maxStart;
    g.mbBefore = atEnd ? maxFree : 0;
    g.mbAfter = atEnd ? 0 : maxFree;
  } else {
    g.mbBefore = SectorsToMegabytes(g.newStart - g.minStart);
    g.mbAfter = SectorsToMegabytes(g.maxStart - g.newStart);
  }
  WriteSpace(g, false);
  g.Update(true);
  return code;
}

// One press moves by whole cylinders, as many as it takes for the shown 0.1 MB value to change, and stops at
// the limit. A cylinder of no sectors moves nothing.
int OnMoveArrow(kit::Object& object, bool left, int code) {
  uint64_t cylinder = 0;
  MoveResizeGraph* graph = ArrowStep(object, code, &cylinder);
  if (!graph) return code;
  MoveResizeGraph& g = *graph;
  const uint32_t limit = left ? g.minStart : g.maxStart;
  uint64_t offset = left ? g.newStart - g.minStart : g.maxStart - g.newStart;
  const double shown = ShownValue(left ? g.mbBefore : g.mbAfter);
  double current = shown;
  bool stepped = false;
  while (g.newStart != limit && current == shown) {
    if (offset <= cylinder) {
      g.newStart = limit;
      const double maxFree = SectorsToMegabytes(g.maxStart - g.minStart);
      g.mbBefore = left ? 0 : maxFree;
      g.mbAfter = left ? maxFree : 0;
      WriteSpace(g, true);
      stepped = false;
      break;
    }
    offset -= cylinder;
    current = ShownValue(SectorsToMegabytes(offset));
    stepped = true;
  }
  if (stepped) {
    g.newStart = static_cast<uint32_t>(left ? g.minStart + offset : g.maxStart - offset);
    g.mbBefore = SectorsToMegabytes(g.newStart - g.minStart);
    g.mbAfter = SectorsToMegabytes(g.maxStart - g.newStart);
    WriteSpace(g, true);
  }
  g.Update(true);
  return code;
}

int OnMoveOk(kit::Object& object, const kit::Event&, int code) {
  PartitionDialog* dialog = DialogOf(object);
  MoveResizeGraph* graph = GraphOf(object);
  if (code != kit::kLogicalSelect || !dialog || !graph) return code;
  pi* p = dialog->Partition();
  if (!p) {
    ShowErrorMessage(kPartitionNotFound);
    return code;
  }
  const uint32_t start = graph->newStart;
  if (start < graph->minStart || start > graph->maxStart) {
    ShowErrorMessage(kValueOutOfLimits);
    return code;
  }
  if (start == p->StartSect) {
    ShowErrorMessage(kValueUnchanged);
    return code;
  }
  if (TestLockAsking(*dialog, p) != 0) return code;
  RunUnderProgress(*dialog, ProgressMode::Move, nullptr, [start](pi* q) { return enMove(q, start); });
  return code;
}

}  // namespace

void OpenMoveDialog(pi& p) {
  MoveLimits limits{};
  if (const int rc = enGetMoveLimits(&p, &limits); rc != 0) {
    ShowErrorMessage(rc);
    return;
  }
  const StartRange range = MoveStartRange(&p, limits);
  auto dialog = std::make_unique<PartitionDialog>(kit::Cells(14, 2, 61, 11), "MOVE_WIN", "Move Partition", p);
  auto lookup = PartitionLookupOf(*dialog);
  const int cw = kit::kCellWidth, ch = kit::kCellHeight;
  auto& graph = dialog->Add(std::make_unique<MoveResizeGraph>(
      kit::Pixels(7 * cw, ch + 2, 45 * cw, 2 * ch - 4), p.FsKind, p.Flags, static_cast<uint32_t>(range.Low),
      static_cast<uint32_t>(range.High), p.StartSect, p.NumSects, lookup));
  auto& before = AddMbField(*dialog, 31, 5, kBefore, graph.mbBefore,
                            [](kit::Object& o, const kit::Event&, int code) { return OnMoveSpaceField(o, true, code); });
  AddMbField(*dialog, 31, 6, kAfter, graph.mbAfter,
             [](kit::Object& o, const kit::Event&, int code) { return OnMoveSpaceField(o, false, code); });
  AddDialogPrompt(*dialog, 9, 5, TranslateText("Free Space Before"));
  AddDialogPrompt(*dialog, 9, 6, TranslateText("Free Space After"));
  AddDialogPrompt(*dialog, 42, 5, "MB");
  AddDialogPrompt(*dialog, 42, 6, "MB");
  AddOkCancelHelp(*dialog, 8, "MOVE", OnMoveOk, 3);
  AddArrowButtons(
      *dialog, "MOVE_LEFT_BUTN", "MOVE_RIGHT_BUTN",
      [](kit::Object& o, const kit::Event&, int code) { return OnMoveArrow(o, true, code); },
      [](kit::Object& o, const kit::Event&, int code) { return OnMoveArrow(o, false, code); });
  dialog->SetCurrent(&before);
  ShowDialog(std::move(dialog));
}

}  // namespace sorvane::gui
