// Writes the kit's storage format (gui/kit/storage_format.h): the packer uses it at build time, tests use
// it to write the files they read back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::kit {

class StorageWriter {
 public:
  // False for a name the format cannot hold (empty, longer than 23, not printable ASCII) or one already
  // added for the kind.
  bool Add(uint32_t kind, const std::string& name, std::vector<uint8_t> bytes);
  bool Add(uint32_t kind, const std::string& name, std::string_view text);
  std::vector<uint8_t> Bytes() const;

 private:
  struct Object {
    uint32_t kind;
    std::string name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Object> objects_;
};

}  // namespace sorvane::kit
