// The information records of FAT and HPFS volumes.
#pragma once

#include "engine/api/records.h"

int GetFatInfo(pi* p, FatInfo* info);
int GetHpfsInfo(pi* p, HpfsInfo* info);
