// The OS/2 extended-attribute file "EA DATA. SF" of a FAT volume, as far as the engine reads it: a header
// cluster run with group bases, an index of 16-bit cluster offsets per handle, then the records.
#pragma once

#include <cstdint>

namespace ea_file {
constexpr char kDirName[] = "EA DATA  SF";  // the 11 bytes of its directory entry
constexpr char kPath[] = "EA DATA. SF";
constexpr uint32_t kGroupBases = 32;  // 240 16-bit bases; base 0 = clusters of header and index
constexpr uint32_t kGroups = 240;
constexpr uint32_t kHandlesPerGroup = 128;
constexpr uint32_t kHandles = kGroups * kHandlesPerGroup;  // 30,720
constexpr uint32_t kIndexStart = 512;                      // index entry of handle h at 512 + 2h
constexpr uint16_t kUnusedHandle = 0xFFFF;
constexpr uint32_t kRecordHeader = 26;  // then the 32-bit size of the attribute list, itself included
constexpr uint32_t kMapBytes = kHandles / 8;

// Whether the first bytes of the file carry its "ED" signature.
inline bool HasSignature(const uint8_t* header) { return header[0] == 'E' && header[1] == 'D'; }
// Index entries the header says there are, at most one per handle: (base 0 x bytes per cluster - 512) / 2.
// 0 when base 0 is 0 or the index would not even hold the header.
uint32_t IndexEntries(const uint8_t* header, uint32_t bytesPerCluster);
}  // namespace ea_file
