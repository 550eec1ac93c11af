// The image file being written out: opened for reading only, with a read lock so that nobody writes to
// it meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace flopwrite {

class ImageFile {
 public:
  ImageFile() = default;
  ~ImageFile();
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;

  // False when the path names no regular file that can be read, or someone holds a write lock on it;
  // problem then says which.
  bool Open(const std::string& path, std::string& problem);
  uint64_t Size() const { return size_; }
  void Seek(uint64_t offset);
  // Reads up to n bytes and answers how many there were (fewer only at the end of the file); a failure of
  // the system ends the run with "Error while reading the file".
  std::size_t Read(uint8_t* buffer, std::size_t n);

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
  uint64_t position_ = 0;
};

}  // namespace flopwrite
