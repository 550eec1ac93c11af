/*
 * Collects named objects of given kinds and lays them out as one storage image: the header, then
 * one directory entry per object in the order they were added, then each object's bytes back to
 * back. A name must be 1 to kStorageNameSize − 1 printable, non-space ASCII characters, and unique
 * within its kind.
 */
#include "resources/packer/storage_writer.h"

#include <algorithm>
#include <cstring>

#include "engine/base/le.h"
#include "gui/kit/storage_format.h"

namespace sorvane::kit {

bool StorageWriter::Add(uint32_t kind, const std::string& name, std::vector<uint8_t> bytes) {
  if (name.empty() || name.size() >= kStorageNameSize) return false;
  // Only characters 0x21 to 0x7E pass, so names hold no spaces or control characters.
  if (!std::all_of(name.begin(), name.end(), [](char c) { return c > 0x20 && c < 0x7f; })) return false;
  for (const Object& o : objects_) {
    if (o.kind == kind && o.name == name) return false;
  }
  objects_.push_back({kind, name, std::move(bytes)});
  return true;
}

bool StorageWriter::Add(uint32_t kind, const std::string& name, std::string_view text) {
  return Add(kind, name, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> StorageWriter::Bytes() const {
  const size_t directory = kStorageHeaderSize;
  // The data starts right after the directory: with 3 objects it is at kStorageHeaderSize + 3 ×
  // kStorageEntrySize.
  size_t data = directory + objects_.size() * kStorageEntrySize;
  size_t total = data;
  for (const Object& o : objects_) total += o.bytes.size();
  // The image starts zero-filled, so each name field is padded with zeros, and a name shorter than
  // kStorageNameSize always leaves at least one zero byte after it.
  std::vector<uint8_t> out(total, 0);
  std::memcpy(out.data(), kStorageMagic, sizeof kStorageMagic);
  PutLe16(out.data(), kHeaderVersion, kStorageVersion);
  PutLe16(out.data(), kHeaderSize, static_cast<uint16_t>(kStorageHeaderSize));
  PutLe32(out.data(), kHeaderCount, static_cast<uint32_t>(objects_.size()));
  PutLe32(out.data(), kHeaderDirectory, static_cast<uint32_t>(directory));
  for (size_t i = 0; i < objects_.size(); ++i) {
    const Object& o = objects_[i];
    uint8_t* entry = out.data() + directory + i * kStorageEntrySize;
    std::memcpy(entry, o.name.data(), o.name.size());
    PutLe32(entry, kEntryKind, o.kind);
    PutLe32(entry, kEntryOffset, static_cast<uint32_t>(data));
    PutLe32(entry, kEntryLength, static_cast<uint32_t>(o.bytes.size()));
    // Each object's offset is the running data position, which then moves past its bytes, so the
    // objects sit in directory order with no gaps.
    std::copy(o.bytes.begin(), o.bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(data));
    data += o.bytes.size();
  }
  return out;
}

}  // namespace sorvane::kit
