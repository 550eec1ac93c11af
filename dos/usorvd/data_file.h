// The data file of the BIOS-rules graphical program: KVDPM.DAT, the kit's storage holding the program's
// help texts and pictures. It must lie in the directory of the program's own executable; a data file that is
// missing, unsound or found elsewhere (through a link, say) stops the program before anything else.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "gui/kit/picture.h"
#include "gui/kit/storage.h"

namespace sorvane::usorvd {

inline constexpr const char* kDataFileName = "KVDPM.DAT";
// The pictures the program reads from its data file.
inline constexpr const char* kDataPictures[] = {"SPLASH1",    "SPLASH2",     "SPLASH3",   "SPLASH4",    "KVABOUT",
                                                "DRIVE_ACTIVE", "DRIVE_INACT", "LEFT_BUTN", "RIGHT_BUTN", "MIN_ICO"};

// The directory of the running executable, as the system knows it (links resolved); argv0 only when the
// system cannot tell.
std::filesystem::path ProgramDirectory(const char* argv0);

// The data file's path in the program's directory.
std::filesystem::path DataFilePath(const std::filesystem::path& programDirectory);

// True when the file the storage opened does not lie in the program's directory. Both sides are compared
// as whole paths with links and "." or ".." resolved, never as text.
bool DifferentDirectory(const std::filesystem::path& programDirectory, const std::filesystem::path& storageFile);

// The data file opened for the run: nothing when it is missing, unsound or lies elsewhere (message 26).
std::optional<kit::Storage> OpenDataFile(const std::filesystem::path& programDirectory);

// A picture of the data file by name; nothing ("cannot be read", so it is not drawn) when there is none or
// its header lies: a width or height not in 1..4096, or more pixels than the object holds.
std::optional<kit::Picture> ReadDataPicture(const kit::Storage& storage, std::string_view name);

}  // namespace sorvane::usorvd
