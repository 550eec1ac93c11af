/*
 * Loads a storage file whole and validates its header and directory before building the entry list
 * that Find and Names search. On any failure Check records the error and empties the list, so a
 * broken file answers no lookups.
 */
#include "gui/kit/storage.h"

#include <cstring>
#include <fstream>
#include <set>
#include <utility>

#include "engine/base/le.h"
#include "gui/kit/storage_format.h"

namespace sorvane::kit {

Storage::Storage(const std::string& path) : path_(path) {
  // The file is opened at its end so that tellg gives the size before anything is read.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) {
    error_ = "cannot be opened";
    return;
  }
  const std::streamoff size = in.tellg();
  if (size < 0 || static_cast<uint64_t>(size) > kStorageMaxFileSize) {
    error_ = "is too large";
    return;
  }
  bytes_.resize(static_cast<size_t>(size));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes_.data()), size)) {
    error_ = "cannot be read";
    return;
  }
  // Check runs only when the whole file was read.
  Check();
}

Storage Storage::FromBytes(std::vector<uint8_t> bytes) {
  Storage storage;
  storage.bytes_ = std::move(bytes);
  if (storage.bytes_.size() > kStorageMaxFileSize) {
    storage.error_ = "is too large";
  } else {
    storage.Check();
  }
  return storage;
}

void Storage::Check() {
  const uint8_t* p = bytes_.data();
  const uint64_t size = bytes_.size();
  auto fail = [this](const char* what) {
    error_ = what;
    // Entries added before the failure are dropped too.
    entries_.clear();
  };
  if (size < kStorageHeaderSize) return fail("is truncated: no header");
  if (std::memcmp(p, kStorageMagic, sizeof kStorageMagic) != 0) return fail("is not a storage file");
  if (GetLe16(p, kHeaderVersion) != kStorageVersion) return fail("has an unknown version");
  if (GetLe16(p, kHeaderSize) != kStorageHeaderSize) return fail("has a wrong header size");
  const uint32_t count = GetLe32(p, kHeaderCount);
  const uint64_t directory = GetLe32(p, kHeaderDirectory);
  if (count > kStorageMaxObjects) return fail("has too many objects");
  // This is computed in 64 bits, so count * 40 cannot wrap. 4096 entries need 163840 bytes after
  // the directory offset.
  if (directory < kStorageHeaderSize || directory + uint64_t{count} * kStorageEntrySize > size) {
    return fail("is truncated: the directory lies beyond its end");
  }
  std::set<std::pair<uint32_t, std::string>> seen;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = p + directory + uint64_t{i} * kStorageEntrySize;
    size_t length = 0;
    while (length < kStorageNameSize && e[length] != 0) ++length;
    // A name needs a zero byte within its 24 bytes; an empty name, or 24 non-zero bytes, fails.
    if (length == 0 || length == kStorageNameSize) return fail("has an object without a proper name");
    for (size_t k = 0; k < length; ++k) {
      if (e[k] < 0x21 || e[k] > 0x7e) return fail("has an object name that is not printable");
    }
    // Example: for "ABOUT" the length is 5, and bytes 5 to 23 must all be zero.
    for (size_t k = length; k < kStorageNameSize; ++k) {
      if (e[k] != 0) return fail("has an object name that is not printable");
    }
    Entry entry{std::string(reinterpret_cast<const char*>(e), length), GetLe32(e, kEntryKind),
                GetLe32(e, kEntryOffset), GetLe32(e, kEntryLength)};
    // Offset and length are added in 64 bits. A zero-length object at the very end of the file
    // passes.
    if (uint64_t{entry.offset} < kStorageHeaderSize || uint64_t{entry.offset} + entry.length > size) {
      return fail("is truncated: an object lies beyond its end");
    }
    // Duplicates are judged by kind and name together, so one name may serve both a help text and
    // a picture.
    if (!seen.insert({entry.kind, entry.name}).second) return fail("names an object twice");
    entries_.push_back(std::move(entry));
  }
}

std::optional<std::span<const uint8_t>> Storage::Find(uint32_t kind, std::string_view name) const {
  for (const Entry& entry : entries_) {
    if (entry.kind == kind && entry.name == name) {
      // The span points into the storage's own bytes.
      return std::span<const uint8_t>(bytes_.data() + entry.offset, entry.length);
    }
  }
  return std::nullopt;
}

std::vector<std::string> Storage::Names(uint32_t kind) const {
  std::vector<std::string> names;
  for (const Entry& entry : entries_) {
    // Names come in directory order.
    if (entry.kind == kind) names.push_back(entry.name);
  }
  return names;
}

}  // namespace sorvane::kit
