// The frame of the text-mode program: start-up, the choice of a drive and a partition, the partition
// table, the main menu and its dispatch.
#pragma once

#include <cstdint>

#include "engine/api/records.h"

// The whole program run; main answers its result (always 0).
int RunProgram(int argc, char** argv);

// The chosen disk number, or 0 when the user gave up the prompt, the input ended or there is no disk.
uint16_t SelectDisk();
// The chosen partition index on CurrentDisk, or 0.
uint16_t SelectPartition();
// Prints the row of entry index of CurrentDisk (numbered "%2u - " when asked, with the column titles
// when asked) and hands out its record. Answers GetPartitionRow's code; nothing is printed on failure.
[[nodiscard]] int PrintPartitionTable(uint16_t index, bool numbered, bool header, pi** piOut);
// Shows the menu of the selected partition until the user chooses X (or the input ends).
void MainMenu();
// Runs the command of a menu letter.
void DispatchMenuChoice(char letter);
