// Attribute sets from outside bytes: the parser must answer 0 or 1000, and every attribute it hands out
// must lie inside the set, its name followed by its zero byte.
// Input: one record of "EA DATA. SF" (26 header bytes, the 32-bit list size, the list).
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/api/result_codes.h"
#include "engine/convert/convert_ea.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kEaSetBufferBytes) return 0;
  const std::vector<uint8_t> record(data, data + size);
  std::vector<EaItem> items;
  const int rc = ParseEaSet(record.data(), static_cast<uint32_t>(record.size()), &items);
  if (rc != kOk && rc != kEaInvalid) std::abort();
  if (rc != kOk) return 0;
  const uint8_t* end = record.data() + record.size();
  for (const EaItem& item : items) {
    if (item.Name < record.data() || item.Value + item.ValueLength > end) std::abort();
    if (item.Name[item.NameLength] != 0 || item.Value != item.Name + item.NameLength + 1) std::abort();
  }
  return 0;
}
