// kvsorv: the graphical partition manager on the Linux platform layer, drawn with FLTK.
#include "engine/host/break_signals.h"
#include "engine/base/switches.h"
#include "gui/kit/fltk/fltk_display.h"
#include "gui/program.h"

int main(int argc, char** argv) {
  // NSS (no splash) is the program's own switch, never a disk.
  AddProgramSwitch("NSS");
  sorvane::gui::ProgramSetup setup;
  setup.openDisplay = []() -> std::unique_ptr<sorvane::kit::Display> { return sorvane::kit::FltkDisplay::Open(); };
  setup.dataFile = "KVHELP.DAT";
  setup.programName = "kvsorv";
  setup.breakDescriptor = sorvane::host::BreakWakeDescriptor;
  return sorvane::gui::RunProgram(argc, argv, setup);
}
