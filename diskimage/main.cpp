/*
 * Runs flopwrite on the command-line arguments after the program name, with a terminal console.
 */
#include <string>
#include <vector>

#include "diskimage/console.h"
#include "diskimage/flopwrite.h"

int main(int argc, char** argv) {
  flopwrite::TerminalConsole console;
  return flopwrite::RunFlopwrite(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc), console);
}
