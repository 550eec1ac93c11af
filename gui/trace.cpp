#include "gui/trace.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "frontend/selection.h"
#include "gui/front_end.h"
#include "gui/move_resize_graph.h"
#include "gui/partition_bar.h"

namespace sorvane::gui {

namespace {

std::string CentreOf(const kit::Window& top, const kit::Region& area) {
  const kit::Point at = top.ScreenPosition();
  return std::to_string(at.x + area.left + area.Width() / 2) + "," +
         std::to_string(at.y + area.top + area.Height() / 2);
}

// The screen centres of the identified objects of the main window and of the bar's boxes.
std::string Places() {
  std::string out;
  kit::Window* main = Gui().mainWindow.Get();
  if (!main || !main->RegisteredWith()) return out;
  for (const char* id : {"B_DRIVE_1", "B_DRIVE_2", "B_DRIVE_3", "B_DRIVE_4", "PARTITION_LIST", "CHECK_BUTN",
                         "INFO_BUTN", "MOVE_BUTN", "RESIZE_BUTN", "CONVERT_BUTN", "MAIN_ABOUT_BUTN",
                         "MAIN_HELP_BUTN", "MAIN_EXIT_BUTN"}) {
    if (kit::Object* o = main->FindObject(id)) out += std::string(" ") + id + "@" + CentreOf(*main, o->Area());
  }
  // The title bar's buttons.
  out += " SYSTEM_BUTTON@" + CentreOf(*main, main->SystemButtonArea()) + " MINIMIZE_BUTTON@" +
         CentreOf(*main, main->MinimizeButtonArea()) + " MAXIMIZE_BUTTON@" + CentreOf(*main, main->MaximizeButtonArea());
  if (PartitionBar* bar = Gui().bar.Get()) {
    for (const BarBox& box : bar->Boxes()) {
      out += " BOX_" + std::to_string(box.index) + "@" + CentreOf(*main, bar->BoxArea(box));
    }
  }
  return out;
}

// The front dialog's identified children; in the Move and Resize dialogs also where to take the bar (its
// middle, or the grip of the moving boundary) and the value the graph holds.
std::string DialogPlaces() {
  kit::Window* front = Gui().windows->Front();
  if (!front || front == Gui().mainWindow.Get()) return {};
  const kit::Point at = front->ScreenPosition();
  std::string out = " FRONT=" + std::to_string(at.x) + "," + std::to_string(at.y) + "," +
                    std::to_string(front->Area().Width()) + "," + std::to_string(front->Area().Height());
  for (const auto& child : front->Children()) {
    if (!child->Identifier().empty()) out += " " + child->Identifier() + "@" + CentreOf(*front, child->Area());
  }
  if (auto* graph = front->Find<MoveResizeGraph>("MOVE_RESIZE_GRAPH")) {
    const kit::Region bar = graph->BarRect();
    kit::Region grip = bar;
    if (graph->GetMode() == MoveResizeGraph::Mode::Resize) grip.left = grip.right - 6;
    if (graph->GetMode() == MoveResizeGraph::Mode::ResizeLeft) grip.right = grip.left + 6;
    const bool move = graph->GetMode() == MoveResizeGraph::Mode::Move;
    out += " GRIP@" + CentreOf(*front, grip) + " value=" + std::to_string(move ? graph->newStart : graph->newSize);
  }
  return out;
}

}  // namespace

void TraceState() {
  static const char* path = std::getenv("SORVANE_TRACE");
  if (!path || !*path || !Gui().windows) return;
  static std::string last;
  std::string line = Gui().windows->Describe() + " disk=" + std::to_string(CurrentDisk) +
                     " part=" + std::to_string(CurrentPartition) + Places() + DialogPlaces();
  if (line == last) return;
  last = line;
  // A test that reads the line may look at the screen at once: the state it names is drawn first.
  if (Gui().display) Gui().display->Settle();
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

}  // namespace sorvane::gui
