// Short texts and stamps the engine's log lines and records use.
#pragma once

#include <cstdint>

#include "engine/api/records.h"

// "C:LABEL", or "Partition starting at N" for a partition without letter and label. The text is the
// caller's own: each call gives a value that no later call changes.
struct PartitionNameText {
  char Text[48];
  const char* c_str() const { return Text; }
};
PartitionNameText PartitionName(const pi* p);
// Seconds since 1 January 1970 (universal time) as a DateStamp; 0 gives the all-zero stamp (never).
void TimeToDateStamp(uint32_t seconds, DateStamp* stamp);
