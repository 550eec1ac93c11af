// The Resize Partition dialog: the new size set by dragging the moving boundary, by typing the new size or
// the free space left on the moving side, or by the arrows, which move the boundary by whole cylinders in
// the direction they point. The right boundary is resized by the engine's resize; the left boundary of an
// extended partition by a move of its start, its end kept.
#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "frontend/messages.h"
#include "frontend/operation_limits.h"
#include "frontend/partition_rows.h"
#include "frontend/typed_megabytes.h"
#include "gui/kit/codes.h"
#include "gui/kit/number_format.h"
#include "gui/kit/prompt.h"
#include "gui/move_resize_graph.h"
#include "gui/operation_dialogs.h"
#include "gui/partition_dialog.h"

namespace sorvane::gui {

namespace {

constexpr const char* kNewSize = "RESIZE_NEW_SIZE";
constexpr const char* kSpace = "RESIZE_SPACE_AFTER";

double Mb(uint64_t sectors) { return SectorsToMegabytes(sectors); }

void SetSize(MoveResizeGraph& g, uint32_t size, double sizeMb, bool redisplay) {
  g.newSize = size;
  g.newSizeMb = sizeMb;
  SetMbField(g, kNewSize, sizeMb, redisplay);
  SetMbField(g, kSpace, Mb(g.maxSize - size), redisplay);
}

// A new size typed: above the largest it becomes the largest, below the smallest the smallest, otherwise
// the nearest size on the grid. A value equal to the one shown changes nothing.
int OnSizeField(kit::Object& object, int code) {
  std::optional<double> typed;
  MoveResizeGraph* graph = TypedIntoField(object, code, &typed);
  if (!graph) return code;
  MoveResizeGraph& g = *graph;
  if (!typed) {
    SetSize(g, g.newSize, g.newSizeMb, true);
    return code;
  }
  if (ShownValue(*typed) == ShownValue(g.newSizeMb)) return code;
  if (*typed > g.maxSizeMb) {
    SetSize(g, g.maxSize, g.maxSizeMb, false);
  } else if (*typed < g.minSizeMb) {
    SetSize(g, g.minSize, g.minSizeMb, false);
  } else {
    const uint32_t size = g.SnapResize(MegabytesToSectors(*typed));
    SetSize(g, size, Mb(size), false);
  }
  g.Update(true);
  return code;
}

// Free space typed: more than the whole range gives the smallest size, below 0 the largest.
int OnSpaceField(kit::Object& object, int code) {
  std::optional<double> typed;
  MoveResizeGraph* graph = TypedIntoField(object, code, &typed);
  if (!graph) return code;
  MoveResizeGraph& g = *graph;
  if (!typed) {
    SetSize(g, g.newSize, g.newSizeMb, true);
    return code;
  }
  if (ShownValue(*typed) == ShownValue(Mb(g.maxSize - g.newSize))) return code;
  if (*typed > Mb(g.maxSize - g.minSize)) {
    SetSize(g, g.minSize, g.minSizeMb, false);
  } else if (*typed < 0) {
    SetSize(g, g.maxSize, g.maxSizeMb, false);
  } else {
    const uint32_t size = g.SnapResize(Room(g.maxSize, MegabytesToSectors(*typed)));
    SetSize(g, size, Mb(size), false);
  }
  g.Update(true);
  return code;
}

// A step by whole cylinders, as many as it takes for the shown 0.1 MB value to change, stopping at the
// limit; a cylinder of no sectors changes nothing.
int OnResizeArrow(kit::Object& object, bool increase, int code) {
  uint64_t cylinder = 0;
  MoveResizeGraph* graph = ArrowStep(object, code, &cylinder);
  if (!graph) return code;
  MoveResizeGraph& g = *graph;
  const uint32_t limit = increase ? g.maxSize : g.minSize;
  const double limitMb = increase ? g.maxSizeMb : g.minSizeMb;
  const double shown = ShownValue(g.newSizeMb);
  double current = shown;
  uint64_t size = g.newSize;
  bool stepped = false;
  while (g.newSize != limit && current == shown) {
    const bool short_of_limit = increase ? size + cylinder < limit : size > limit + cylinder;
    if (!short_of_limit) {
      SetSize(g, limit, limitMb, true);
      stepped = false;
      break;
    }
    size = increase ? size + cylinder : size - cylinder;
    current = ShownValue(Mb(size));
    stepped = true;
  }
  if (stepped) SetSize(g, static_cast<uint32_t>(size), Mb(size), true);
  g.Update(true);
  return code;
}

std::string OneDecimal(double value) { return kit::FormatNumber(value, kit::kNumberOneDecimal); }

int OnResizeOk(kit::Object& object, bool leftBoundary, int code) {
  PartitionDialog* dialog = DialogOf(object);
  MoveResizeGraph* graph = GraphOf(object);
  if (code != kit::kLogicalSelect || !dialog || !graph) return code;
  pi* p = dialog->Partition();
  if (!p) {
    ShowErrorMessage(kPartitionNotFound);
    return code;
  }
  MoveResizeGraph& g = *graph;
  // Judged on the values as shown, to 0.1 MB.
  const double minShown = ShownValue(g.minSizeMb), maxShown = ShownValue(g.maxSizeMb);
  const double oldShown = ShownMegabytes(p->NumSects), newShown = ShownValue(g.newSizeMb);
  if (newShown < minShown || newShown > maxShown) {
    ShowErrorMessage(kValueOutOfLimits);
    return code;
  }
  if (newShown == oldShown) {
    ShowErrorMessage(kValueUnchanged);
    return code;
  }
  if (TestLockAsking(*dialog, p) != 0) return code;
  const std::string fromTo =
      OneDecimal(oldShown) + " MB " + TranslateText("to") + " " + OneDecimal(newShown) + " MB ";
  const bool shrinking = newShown < oldShown;
  auto prepare = [&](kit::Window& progress) {
    if (auto* from = progress.Find<kit::Prompt>("P_RESIZING_FROM")) from->SetText(from->Text() + fromTo);
    if (auto* phase = progress.Find<kit::Prompt>("P_RESIZE_BAD_SECTORS"); phase && shrinking) {
      phase->SetText(TranslateText("Clearing truncated partition"));
    }
  };
  const uint32_t size = std::clamp(g.newSize, g.minSize, g.maxSize);
  RunUnderProgress(*dialog, ProgressMode::Resize, prepare, [size, leftBoundary](pi* q) {
    if (!leftBoundary) return enResize(q, size);
    // The new start keeps the end where it is.
    return enMove(q, static_cast<uint32_t>(PiEnd(*q) - size));
  });
  return code;
}

std::string MbText(double megabytes) {
  char text[48];
  std::snprintf(text, sizeof text, "%.1f MB", megabytes);
  return text;
}

}  // namespace

void OpenResizeDialog(pi& p, bool leftBoundary) {
  uint64_t minSize = 0, maxSize = 0;
  if (leftBoundary) {
    MoveLimits limits{};
    if (const int rc = enGetMoveLimits(&p, &limits); rc != 0) {
      ShowErrorMessage(rc);
      return;
    }
    const SizeRange range = LeftBoundarySizes(p, limits);
    minSize = range.Min;
    maxSize = range.Max;
  } else {
    ResizeLimits limits{};
    if (const int rc = enGetResizeLimits(&p, &limits); rc != 0) {
      ShowErrorMessage(rc);
      return;
    }
    minSize = limits.MinSects;
    maxSize = limits.MaxSects;
  }
  const uint32_t min32 = static_cast<uint32_t>(std::min<uint64_t>(minSize, UINT32_MAX));
  const uint32_t max32 = static_cast<uint32_t>(std::min<uint64_t>(maxSize, UINT32_MAX));
  auto dialog = std::make_unique<PartitionDialog>(
      kit::Cells(15, 4, 60, 11), "RESIZE_WIN", leftBoundary ? "Resize Partition Left Boundary" : "Resize Partition", p);
  auto lookup = PartitionLookupOf(*dialog);
  const int cw = kit::kCellWidth, ch = kit::kCellHeight;
  auto& graph = dialog->Add(std::make_unique<MoveResizeGraph>(
      kit::Pixels(7 * cw, ch + 2, 45 * cw, 2 * ch - 4),
      leftBoundary ? MoveResizeGraph::Mode::ResizeLeft : MoveResizeGraph::Mode::Resize, p.FsKind, p.Flags, min32,
      p.NumSects, max32, lookup));
  AddDialogPrompt(*dialog, 9, 3, TranslateText("Min. Size:"));
  AddDialogPrompt(*dialog, 19, 3, MbText(graph.minSizeMb), "RESIZE_MIN_VAL");
  AddDialogPrompt(*dialog, 31, 3, TranslateText("Max. Size:"));
  AddDialogPrompt(*dialog, 41, 3, MbText(graph.maxSizeMb), "RESIZE_MAX_VAL");
  AddDialogPrompt(*dialog, 9, 5, TranslateText("New Size"));
  AddDialogPrompt(*dialog, 9, 6, TranslateText(leftBoundary ? "Free Space Before" : "Free Space After"));
  AddDialogPrompt(*dialog, 42, 5, "MB");
  AddDialogPrompt(*dialog, 42, 6, "MB");
  auto& size = AddMbField(*dialog, 31, 5, kNewSize, graph.newSizeMb,
                          [](kit::Object& o, const kit::Event&, int code) { return OnSizeField(o, code); });
  AddMbField(*dialog, 31, 6, kSpace, Mb(Room(graph.maxSize, p.NumSects)),
             [](kit::Object& o, const kit::Event&, int code) { return OnSpaceField(o, code); });
  AddOkCancelHelp(
      *dialog, 8, "RESIZE",
      [leftBoundary](kit::Object& o, const kit::Event&, int code) { return OnResizeOk(o, leftBoundary, code); },
      leftBoundary ? 4 : 2);
  // The arrows move the boundary the way they point: for the left boundary the left arrow enlarges.
  auto decrease = [](kit::Object& o, const kit::Event&, int code) { return OnResizeArrow(o, false, code); };
  auto increase = [](kit::Object& o, const kit::Event&, int code) { return OnResizeArrow(o, true, code); };
  if (leftBoundary) {
    AddArrowButtons(*dialog, "RESIZE_DECREASE_BUTN", "RESIZE_INCREASE_BUTN", increase, decrease);
  } else {
    AddArrowButtons(*dialog, "RESIZE_DECREASE_BUTN", "RESIZE_INCREASE_BUTN", decrease, increase);
  }
  kit::Button::SetRepeatTiming(50, 1);
  dialog->SetCurrent(&size);
  ShowDialog(std::move(dialog));
}

}  // namespace sorvane::gui
