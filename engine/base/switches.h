// The command line as the engine keeps it from enOpen: its switches, and the disks named by the rest.
#pragma once

#include <string>
#include <vector>

void StoreEngineArguments(int argMode, const char* programPath, int argc, char** argv);
// Finds the switch /NAME or -NAME (whole, any case). options bit 0: the switch takes the next argument,
// which is then what *found points to. Callers test found, not the answer.
[[nodiscard]] int FindSwitch(const char* name, const char** found, int options);
// The program's path as enOpen got it (element 0 of the vector, else the path), or null.
const char* ProgramPath();
// Arguments that are not one of the program's switches: the disks to open.
std::vector<std::string> DiskArguments();
// A front end with switches of its own names them here before enOpen, so that they are not taken for disks.
void AddProgramSwitch(const char* name);
