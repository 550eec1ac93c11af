// Building the disk list from the MBR and the chain of extended boot records, classifying partitions and
// deciding which commands each allows.
#pragma once

#include <cstdint>

#include "engine/records.h"

int ScanDisks();
int InitPi(const uint8_t* entry, int diskNumber, uint32_t tableSect, uint8_t slot, pi** out = nullptr);
int ClassifyPartition(pi* p);
int ClassifyDisk(int diskNumber);
int SetAllowedOps(pi* p);
void assign_drive_letters();

// Longest chain of extended boot records the scan follows.
constexpr int kMaxEpbrLinks = 1024;
