/*
 * Formats a partition's name for log lines and turns seconds since 1970 into a DateStamp of
 * universal-time fields.
 */
#include "engine/base/partition_name.h"

#include <cstdio>
#include <ctime>

PartitionNameText PartitionName(const pi* p) {
  PartitionNameText name{};
  // Any letter other than '#', or any label, gives the letter form; the label is cut at 11
  // characters.
  if (p->DriveLetter != '#' || p->Label[0] != '\0') {
    std::snprintf(name.Text, sizeof name.Text, "%c:%.11s", p->DriveLetter, p->Label);
  } else {
    std::snprintf(name.Text, sizeof name.Text, "Partition starting at %lu", static_cast<unsigned long>(p->StartSect));
  }
  return name;
}

void TimeToDateStamp(uint32_t seconds, DateStamp* stamp) {
  *stamp = DateStamp{};
  if (seconds == 0) return;
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm parts{};
  gmtime_r(&t, &parts);
  // Year counts from 1970 and Month from 0, as tm_mon does: the year 2000 gives tm_year 100 and
  // Year 30.
  stamp->Year = static_cast<uint8_t>(parts.tm_year - 70);
  stamp->Month = static_cast<uint8_t>(parts.tm_mon);
  stamp->Day = static_cast<uint8_t>(parts.tm_mday);
  stamp->Hour = static_cast<uint8_t>(parts.tm_hour);
  stamp->Minute = static_cast<uint8_t>(parts.tm_min);
  stamp->Second = static_cast<uint8_t>(parts.tm_sec);
}
