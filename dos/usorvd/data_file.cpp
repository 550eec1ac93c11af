/*
 * Finds the directory of the running executable and opens KVDPM.DAT there as kit storage. The
 * storage is refused when it cannot be opened or when the file resolves into another directory.
 * ReadDataPicture then looks pictures up in the storage by name.
 */
#include "dos/usorvd/data_file.h"

#include <system_error>

#include "gui/kit/storage_format.h"

namespace sorvane::usorvd {
namespace {

namespace fs = std::filesystem;

// The path with links, "." and ".." resolved as far as it exists.
fs::path Resolved(const fs::path& path) {
  std::error_code error;
  fs::path resolved = fs::weakly_canonical(fs::absolute(path, error), error);
  // When resolving fails, the path is only normalized lexically, without touching the file system.
  return error ? path.lexically_normal() : resolved;
}

}  // namespace

fs::path ProgramDirectory(const char* argv0) {
  std::error_code error;
  // Linux's link to the running executable is tried first; only when it fails or is not absolute
  // is argv0 used.
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (!error && self.is_absolute()) return self.parent_path();
  return Resolved(argv0 != nullptr ? fs::path(argv0) : fs::path(".")).parent_path();
}

fs::path DataFilePath(const fs::path& programDirectory) { return programDirectory / kDataFileName; }

bool DifferentDirectory(const fs::path& programDirectory, const fs::path& storageFile) {
  // Both sides are resolved, so a KVDPM.DAT that is a link into another directory counts as
  // different.
  return Resolved(programDirectory) != Resolved(storageFile).parent_path();
}

std::optional<kit::Storage> OpenDataFile(const fs::path& programDirectory) {
  const fs::path path = DataFilePath(programDirectory);
  kit::Storage storage(path.string());
  // A file that opens but resolves outside the program directory is refused like one that cannot
  // be opened.
  if (!storage.Ok() || DifferentDirectory(programDirectory, path)) return std::nullopt;
  return storage;
}

std::optional<kit::Picture> ReadDataPicture(const kit::Storage& storage, std::string_view name) {
  const auto bytes = storage.Find(kit::kKindPicture, name);
  if (!bytes) return std::nullopt;
  return kit::DecodePicture(*bytes);
}

}  // namespace sorvane::usorvd
