// The BIOS-rules graphical program's data file: KVDPM.DAT as the build packs it, where the program looks
// for it (the directory of its real executable, compared as paths), and pictures whose headers lie.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "dos/usorvd/data_file.h"
#include "engine/le.h"
#include "gui/kit/storage_format.h"
#include "resources/packer/storage_writer.h"
#include "tests/support/disk_image.h"

namespace sorvane::usorvd {
namespace {

namespace fs = std::filesystem;

TEST(UsorvdDataFile, ThePackedFileHoldsEveryPictureAndTheHelpTexts) {
  const fs::path packed = KVDPM_PATH;
  ASSERT_EQ(packed.filename(), kDataFileName);
  std::optional<kit::Storage> storage = OpenDataFile(packed.parent_path());
  ASSERT_TRUE(storage.has_value()) << "the build's KVDPM.DAT does not open beside the program";
  for (const char* name : kDataPictures) {
    const std::optional<kit::Picture> picture = ReadDataPicture(*storage, name);
    ASSERT_TRUE(picture.has_value()) << name;
    EXPECT_EQ(picture->pixels.size(), static_cast<size_t>(picture->width) * picture->height) << name;
  }
  // The splash strips stack into the splash window: one width, 74 rows each.
  for (const char* strip : {"SPLASH2", "SPLASH3", "SPLASH4"}) {
    EXPECT_EQ(ReadDataPicture(*storage, strip)->width, ReadDataPicture(*storage, "SPLASH1")->width);
    EXPECT_EQ(ReadDataPicture(*storage, strip)->height, 74);
  }
  for (int context : {2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13}) {
    EXPECT_TRUE(storage->Find(kit::kKindHelpText, std::to_string(context)).has_value()) << "help " << context;
  }
}

void Copy(const fs::path& from, const fs::path& to) { fs::copy_file(from, to, fs::copy_options::overwrite_existing); }

// Where the data file is found decides whether the program runs: only a sound file in the program's own
// directory, however that directory is written.
TEST(UsorvdDataFile, OnlyASoundFileInTheProgramsDirectoryOpens) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& program, const fs::path& elsewhere)> place;
    std::function<fs::path(const fs::path& program)> programAs;  // how the directory is given
    bool opens;
  };
  const auto plain = [](const fs::path& program) { return program; };
  const std::vector<Case> cases = {
      {"beside the program", [](const fs::path& p, const fs::path&) { Copy(KVDPM_PATH, p / kDataFileName); }, plain,
       true},
      {"beside the program, its directory written with '..' and a trailing '/'",
       [](const fs::path& p, const fs::path&) { Copy(KVDPM_PATH, p / kDataFileName); },
       [](const fs::path& p) { return p / "sub" / ".." / ""; }, true},
      {"missing", [](const fs::path&, const fs::path&) {}, plain, false},
      {"in another directory, linked from the program's",
       [](const fs::path& p, const fs::path& e) {
         Copy(KVDPM_PATH, e / kDataFileName);
         fs::create_symlink(e / kDataFileName, p / kDataFileName);
       },
       plain, false},
      {"a directory of that name",
       [](const fs::path& p, const fs::path&) { fs::create_directory(p / kDataFileName); }, plain, false},
      {"cut short",
       [](const fs::path& p, const fs::path&) {
         Copy(KVDPM_PATH, p / kDataFileName);
         fs::resize_file(p / kDataFileName, fs::file_size(p / kDataFileName) / 2);
       },
       plain, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path program = fs::path(dir.path()) / "program", elsewhere = fs::path(dir.path()) / "elsewhere";
    fs::create_directories(program / "sub");
    fs::create_directories(elsewhere);
    c.place(program, elsewhere);
    EXPECT_EQ(OpenDataFile(c.programAs(program)).has_value(), c.opens);
  }
}

TEST(UsorvdDataFile, DirectoriesCompareAsPathsNotAsText) {
  TempDir dir;
  const fs::path a = fs::path(dir.path()) / "a";
  fs::create_directories(a / "b");
  fs::create_directory_symlink(a, fs::path(dir.path()) / "link");
  EXPECT_FALSE(DifferentDirectory(a, a / "KVDPM.DAT"));
  EXPECT_FALSE(DifferentDirectory(a / "b" / "..", a / "KVDPM.DAT"));
  EXPECT_FALSE(DifferentDirectory(fs::path(dir.path()) / "link", a / "KVDPM.DAT"));
  EXPECT_TRUE(DifferentDirectory(a, a / "b" / "KVDPM.DAT"));
  EXPECT_TRUE(DifferentDirectory(a / "b", a / "KVDPM.DAT"));
  // A directory whose name only begins like the other's is another directory.
  EXPECT_TRUE(DifferentDirectory(fs::path(dir.path()) / "a2", a / "KVDPM.DAT"));
}

TEST(UsorvdDataFile, TheProgramsDirectoryIsThatOfItsRealExecutable) {
  EXPECT_EQ(ProgramDirectory("/nowhere/usorvd"), fs::canonical("/proc/self/exe").parent_path());
}

// A picture object whose header lies is not read: nothing is allocated for it and nothing drawn.
TEST(UsorvdDataFile, PicturesWithLyingHeadersCannotBeRead) {
  struct Case {
    const char* name;
    int width, height;
    size_t pixelBytes;
    uint8_t pixel;
    bool readable;
  };
  const std::vector<Case> cases = {
      {"sound", 3, 2, 6, 15, true},
      {"transparent pixels", 1, 1, 1, 255, true},
      {"largest side", 4096, 1, 4096, 0, true},
      {"zero width", 0, 2, 6, 1, false},
      {"negative height", 2, -2, 8, 1, false},
      {"wider than 4096", 4097, 1, 4097, 1, false},
      {"taller than 4096", 1, 4097, 4097, 1, false},
      {"more pixels than the object holds", 300, 300, 1000, 1, false},
      {"header cut short", 0, 0, 0, 0, false},
      {"a pixel that is no colour", 2, 1, 2, 16, false},
  };
  // Objects are named by their row.
  auto nameOf = [&cases](const Case& c) { return "P" + std::to_string(&c - cases.data()); };
  kit::StorageWriter writer;
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes(4 + c.pixelBytes, c.pixel);
    PutLe16(bytes.data(), 0, static_cast<uint16_t>(c.width));
    PutLe16(bytes.data(), 2, static_cast<uint16_t>(c.height));
    if (std::string(c.name) == "header cut short") bytes.resize(3);
    ASSERT_TRUE(writer.Add(kit::kKindPicture, nameOf(c), bytes)) << c.name;
  }
  const kit::Storage storage = kit::Storage::FromBytes(writer.Bytes());
  ASSERT_TRUE(storage.Ok()) << storage.Error();
  for (const Case& c : cases) {
    EXPECT_EQ(ReadDataPicture(storage, nameOf(c)).has_value(), c.readable) << c.name;
  }
  EXPECT_FALSE(ReadDataPicture(storage, "SPLASH3").has_value()) << "a picture the file does not hold";
}

}  // namespace
}  // namespace sorvane::usorvd
