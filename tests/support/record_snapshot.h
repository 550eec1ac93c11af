// The engine's records of one disk as text, one line per record, so that a test can compare the records
// an edit left in memory with those a fresh scan of the changed disk builds.
#pragma once

#include <string>
#include <vector>

#include "engine/api/records.h"

// Every field an operation keeps current (the used and free sectors of EPBR records mean nothing and are
// left out).
std::vector<std::string> RecordSnapshot(const DiskInfo* disk);
// Only what the table edits keep current: places, sizes, kinds, types, table entries, the logical and
// active flags, room to grow, the cylinder grid, and the usage of the extended partition and free areas.
std::vector<std::string> TableSnapshot(const DiskInfo* disk);
// The snapshot of disk 0 of the images, from an engine opened just for that; empty when the open failed,
// and *openCode (when given) tells why.
std::vector<std::string> RescanSnapshot(const std::vector<std::string>& args, int* openCode = nullptr,
                                        bool tableOnly = false);
// Lines of two snapshots that differ, for a failure message.
std::string SnapshotDifferences(const std::vector<std::string>& expected, const std::vector<std::string>& actual);
