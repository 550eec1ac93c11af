// Keeps a partition's used and free sectors and its file-count estimate current.
#pragma once

#include "engine/records.h"

int GetPartitionUsage(pi* p);
