// kvpack: packs help texts and pictures into a storage file at build time.
// Usage: kvpack OUTPUT MANIFEST. Each manifest line is "help CONTEXT FILE" or "picture NAME FILE"; files
// are named relative to the manifest; blank lines and lines starting with '#' are skipped.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "gui/kit/picture.h"
#include "gui/kit/storage_format.h"
#include "resources/packer/picture_source.h"
#include "resources/packer/storage_writer.h"

namespace {

// Reads the whole file as raw bytes; it returns false only when the file cannot be opened.
bool ReadFile(const std::filesystem::path& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Returns 1 so that main can return it directly; a bad command line returns 2 instead.
int Fail(const std::string& where, const std::string& what) {
  std::fprintf(stderr, "kvpack: %s: %s\n", where.c_str(), what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace sorvane::kit;
  if (argc != 3) {
    std::fprintf(stderr, "usage: kvpack OUTPUT MANIFEST\n");
    return 2;
  }
  const std::filesystem::path manifest = argv[2];
  std::string listing;
  if (!ReadFile(manifest, &listing)) return Fail(manifest.string(), "cannot be read");
  StorageWriter writer;
  std::istringstream lines(listing);
  std::string line;
  int number = 0;
  // Every line is counted, blank and comment lines too, so the line numbers in messages match the
  // manifest as written.
  while (std::getline(lines, line)) {
    ++number;
    const std::string where = manifest.string() + ":" + std::to_string(number);
    std::istringstream fields(line);
    std::string kind, name, file;
    // A blank line has no first field and is skipped. The '#' test looks at the first field, so a
    // '#' after leading spaces also marks a comment. Fields after FILE are ignored.
    if (!(fields >> kind) || kind[0] == '#') continue;
    if (!(fields >> name >> file)) return Fail(where, "expected KIND NAME FILE");
    std::string content;
    // The source file is found relative to the manifest's directory, not the working directory.
    const std::filesystem::path source = manifest.parent_path() / file;
    if (!ReadFile(source, &content)) return Fail(where, source.string() + " cannot be read");
    bool added = false;
    if (kind == "help") {
      added = writer.Add(kKindHelpText, name, std::string_view(content));
    } else if (kind == "picture") {
      std::string error;
      const auto picture = ParsePictureSource(content, &error);
      if (!picture) return Fail(source.string(), error);
      added = writer.Add(kKindPicture, name, EncodePicture(*picture));
    } else {
      return Fail(where, "unknown kind " + kind);
    }
    // The writer refuses names that are empty, too long, hold spaces or non-printable characters,
    // or repeat an earlier name of the same kind.
    if (!added) return Fail(where, "the name " + name + " is not usable or given twice");
  }
  const std::vector<uint8_t> bytes = writer.Bytes();
  const std::filesystem::path output = argv[1];
  // The output is written to OUTPUT.partial and then renamed, so an existing OUTPUT stays as it
  // was until the rename succeeds; after a failure the partial file is left behind.
  const std::filesystem::path partial = output.string() + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The stream's failure state persists from the write, so checking the flush also covers the
    // write.
    if (!out.flush()) return Fail(partial.string(), "cannot be written");
  }
  std::error_code error;
  // The error_code form of rename reports failure through error instead of throwing.
  std::filesystem::rename(partial, output, error);
  if (error) return Fail(output.string(), error.message());
  return 0;
}
