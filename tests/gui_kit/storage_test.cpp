// The read-only storage on files this test writes: sound ones, and truncated or lying ones, which must
// open with an error and hand out nothing. Pictures are checked before use.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "engine/base/le.h"
#include "gui/kit/picture.h"
#include "gui/kit/storage.h"
#include "gui/kit/storage_format.h"
#include "resources/packer/storage_writer.h"

namespace sorvane::kit {
namespace {

// Builds a well-formed storage image with two help texts and one 2 x 1 picture. Every test below
// reads it back whole or damages a copy, and the damage cases find the first directory entry
// through its header. The names "13" and "2" come out in the same order whether sorted as strings
// or kept as added, so the Names check below does not tell those two orders apart.
std::vector<uint8_t> SampleFile() {
  StorageWriter writer;
  writer.Add(kKindHelpText, "13", "Main window\nThe drives, the partitions and the commands.\n");
  writer.Add(kKindHelpText, "2", "Resize\nText.\n");
  writer.Add(kKindPicture, "DRIVE_ACTIVE", EncodePicture({2, 1, {1, 255}}));
  return writer.Bytes();
}

// Copies the bytes into a string so that EXPECT_EQ can compare them and print them as text.
std::string Text(std::span<const uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

class StorageFile : public ::testing::Test {
 protected:
  // Truncates and rewrites the fixture's one file on each call, so the truncation loop can reuse a
  // single path without leftover bytes from a longer write. It returns that path for the Storage
  // constructor.
  std::string Write(const std::vector<uint8_t>& bytes) {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path_;
  }
  // Runs after each test, including the missing-file test that writes nothing; std::remove then
  // simply fails.
  void TearDown() override { std::remove(path_.c_str()); }
  // The process id in the name keeps test processes that run at the same time from sharing one
  // temporary file.
  std::string path_ = (std::filesystem::temp_directory_path() /
                       ("kit_storage_" + std::to_string(::getpid()) + ".dat")).string();
};

TEST_F(StorageFile, ASoundFileHandsOutItsObjectsByKindAndName) {
  const Storage storage(Write(SampleFile()));
  ASSERT_TRUE(storage.Ok()) << storage.Error();
  ASSERT_TRUE(storage.Find(kKindHelpText, "13"));
  EXPECT_EQ(Text(*storage.Find(kKindHelpText, "13")), "Main window\nThe drives, the partitions and the commands.\n");
  // Lookup needs both the kind and the name: "13" under the picture kind is not found, and "1", a
  // prefix of "13", is not matched either.
  EXPECT_FALSE(storage.Find(kKindPicture, "13"));
  EXPECT_FALSE(storage.Find(kKindHelpText, "1"));
  EXPECT_EQ(storage.Names(kKindHelpText), (std::vector<std::string>{"13", "2"}));
  // The picture object is handed out as the bytes that EncodePicture produced, so decoding gives
  // back the pixels 1 and 255.
  const auto picture = DecodePicture(*storage.Find(kKindPicture, "DRIVE_ACTIVE"));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->pixels, (std::vector<uint8_t>{1, 255}));
}

TEST_F(StorageFile, AMissingFileIsAnErrorWithNothingInIt) {
  // Nothing is ever written at this path, so the constructor meets a file that does not exist.
  const Storage storage(path_ + ".missing");
  EXPECT_FALSE(storage.Ok());
  EXPECT_FALSE(storage.Find(kKindHelpText, "13"));
}

TEST_F(StorageFile, EveryTruncationOfASoundFileIsRefused) {
  const std::vector<uint8_t> whole = SampleFile();
  // Lengths run from 0 up to one byte short of the whole, so every cut through the header, the
  // directory and the object data is tried.
  for (size_t length = 0; length < whole.size(); ++length) {
    const Storage storage(Write(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(length))));
    EXPECT_FALSE(storage.Ok()) << "cut at " << length;
    EXPECT_FALSE(storage.Find(kKindHelpText, "13")) << "cut at " << length;
  }
}

TEST(Storage, LyingHeadersAndDirectoriesAreRefused) {
  const std::vector<uint8_t> sound = SampleFile();
  // The entry damages below are offsets from this value, so they change the first directory entry.
  const size_t directory = GetLe32(sound.data(), kHeaderDirectory);
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  // Each case breaks one field of a sound copy. The last case copies the first entry over the
  // second, so two entries carry the same kind and name.
  const Case cases[] = {
      {"magic", [](auto& b) { b[0] = 'X'; }},
      {"version", [](auto& b) { PutLe16(b.data(), kHeaderVersion, 2); }},
      {"header size", [](auto& b) { PutLe16(b.data(), kHeaderSize, 8); }},
      {"count beyond the file", [](auto& b) { PutLe32(b.data(), kHeaderCount, 1000); }},
      {"count far too large", [](auto& b) { PutLe32(b.data(), kHeaderCount, 0xFFFFFFFF); }},
      {"directory inside the header", [](auto& b) { PutLe32(b.data(), kHeaderDirectory, 4); }},
      {"directory beyond the file", [](auto& b) { PutLe32(b.data(), kHeaderDirectory, 0xFFFFFFF0); }},
      {"object offset beyond the file",
       [&](auto& b) { PutLe32(b.data(), directory + kEntryOffset, 0xFFFFFFF0); }},
      {"object length beyond the file",
       [&](auto& b) { PutLe32(b.data(), directory + kEntryLength, 0xFFFFFFFF); }},
      {"object inside the header", [&](auto& b) { PutLe32(b.data(), directory + kEntryOffset, 2); }},
      {"name without end", [&](auto& b) { std::fill_n(b.begin() + directory, kStorageNameSize, 'A'); }},
      {"empty name", [&](auto& b) { b[directory] = 0; }},
      {"name with a control character", [&](auto& b) { b[directory] = '\n'; }},
      {"bytes after the name's end", [&](auto& b) { b[directory + kStorageNameSize - 1] = 'Z'; }},
      {"a name given twice",
       [&](auto& b) { std::copy_n(b.begin() + directory, kStorageEntrySize, b.begin() + directory + kStorageEntrySize); }},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case keeps one damage from hiding or adding to another.
    std::vector<uint8_t> bytes = sound;
    c.damage(bytes);
    const Storage storage = Storage::FromBytes(bytes);
    EXPECT_FALSE(storage.Ok()) << c.what;
    // A refused storage hands out no names at all, not even those of entries that came before the
    // damaged one.
    EXPECT_TRUE(storage.Names(kKindHelpText).empty()) << c.what;
  }
}

TEST(Storage, PicturesAreCheckedBeforeUse) {
  // Lays out a picture object by hand: width and height as little-endian 16-bit fields, then
  // `pixels` bytes all set to fill. The counts are not checked against each other, so the cases
  // can lie.
  auto stored = [](int16_t width, int16_t height, size_t pixels, uint8_t fill = 0) {
    std::vector<uint8_t> bytes(4 + pixels, fill);
    PutLe16(bytes.data(), 0, static_cast<uint16_t>(width));
    PutLe16(bytes.data(), 2, static_cast<uint16_t>(height));
    return bytes;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool good;
  };
  // Dimensions up to 4096 pass, and bytes beyond width × height are allowed. Fewer bytes are
  // refused: 10 x 10 needs 100 bytes, and 4096 x 4096 needs 16,777,216 where only 64 are given. A
  // fill of 16 is refused, while 9 and 255 pass.
  const Case cases[] = {
      {"1 x 1", stored(1, 1, 1), true},
      {"32 x 16 with spare bytes", stored(32, 16, 32 * 16 + 7), true},
      {"4096 x 1", stored(4096, 1, 4096), true},
      {"transparent pixels", stored(2, 2, 4, 255), true},
      {"no header", {1, 0, 1}, false},
      {"zero width", stored(0, 5, 10), false},
      {"zero height", stored(5, 0, 10), false},
      {"negative width", stored(-2, 2, 16), false},
      {"4097 wide", stored(4097, 1, 4097), false},
      {"4097 high", stored(1, 4097, 4097), false},
      {"one pixel short", stored(10, 10, 99), false},
      {"claims 4096 x 4096 in a small object", stored(4096, 4096, 64), false},
      {"a pixel that is no colour", stored(2, 1, 2, 16), false},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodePicture(c.bytes).has_value(), c.good) << c.what;
  const auto picture = DecodePicture(stored(3, 2, 6, 9));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 3);
  EXPECT_EQ(picture->height, 2);
  EXPECT_EQ(picture->pixels.size(), 6u);
  // Re-encoding the decoded picture gives back the stored bytes exactly, both the header and the
  // six pixels.
  EXPECT_EQ(EncodePicture(*picture), stored(3, 2, 6, 9));
}

}  // namespace
}  // namespace sorvane::kit
