// usorvd: the graphical partition manager on the BIOS-rules layer, drawn with FLTK, with its data file
// KVDPM.DAT beside it.
#include "dos/program/data_file.h"
#include "engine/base/switches.h"
#include "engine/host/break_signals.h"
#include "gui/kit/fltk/fltk_display.h"
#include "gui/program.h"

int main(int argc, char** argv) {
  // NSS (no splash) is the program's own switch, never a disk.
  AddProgramSwitch("NSS");
  sorvane::gui::ProgramSetup setup;
  setup.openDisplay = []() -> std::unique_ptr<sorvane::kit::Display> { return sorvane::kit::FltkDisplay::Open(); };
  setup.dataFile = sorvane::usorvd::kDataFileName;
  setup.requireDataFile = true;
  setup.variant = sorvane::usorvd::DosVariant();
  setup.programName = "usorvd";
  setup.breakDescriptor = sorvane::host::BreakWakeDescriptor;
  return sorvane::gui::RunProgram(argc, argv, setup);
}
