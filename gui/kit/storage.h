// The read-only storage: a file of named objects of a kind (help texts, pictures), read whole and checked
// before any object is handed out. A file that is missing, truncated or whose directory lies about
// where its objects are opens with an error and holds nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::kit {

class Storage {
 public:
  // Opens the file; Error() tells whether it worked.
  explicit Storage(const std::string& path);
  // Checks bytes already in memory (tests, fuzzing).
  static Storage FromBytes(std::vector<uint8_t> bytes);

  // Empty when the storage is sound, else what is wrong with it.
  const std::string& Error() const { return error_; }
  bool Ok() const { return error_.empty(); }
  const std::string& Path() const { return path_; }

  // The bytes of the object of that kind and name; nothing when there is none.
  std::optional<std::span<const uint8_t>> Find(uint32_t kind, std::string_view name) const;
  std::vector<std::string> Names(uint32_t kind) const;

 private:
  Storage() = default;
  void Check();

  struct Entry {
    std::string name;
    uint32_t kind;
    uint32_t offset;
    uint32_t length;
  };
  std::string path_;
  std::string error_;
  std::vector<uint8_t> bytes_;
  std::vector<Entry> entries_;
};

}  // namespace sorvane::kit
