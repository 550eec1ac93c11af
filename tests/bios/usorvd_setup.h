// usorvd as the tests on the headless display start it: the real executable, its data file beside it, and
// the DOS windows.
#pragma once

#include "dos/program/data_file.h"
#include "gui/program.h"

namespace sorvane::usorvd {

inline gui::ProgramSetup Usorvd() {
  gui::ProgramSetup setup;
  setup.executable = USORVD_PATH;
  setup.dataFile = kDataFileName;
  setup.requireDataFile = true;
  setup.variant = DosVariant();
  setup.programName = "usorvd";
  return setup;
}

}  // namespace sorvane::usorvd
