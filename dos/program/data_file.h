// The data file of the BIOS-rules graphical program: KVDPM.DAT, the kit's storage holding the program's
// help texts and pictures, in the directory of the program's own executable (the frame refuses to run
// without it). Pictures are read by name; one whose header lies is not read and so not drawn.
#pragma once

#include <optional>
#include <string_view>

#include "gui/front_end.h"
#include "gui/kit/picture.h"
#include "gui/kit/storage.h"

namespace sorvane::usorvd {

inline constexpr const char* kDataFileName = "KVDPM.DAT";
// The pictures the program reads from its data file.
inline constexpr const char* kDataPictures[] = {"SPLASH1",    "SPLASH2",     "SPLASH3",   "SPLASH4",    "KVABOUT",
                                                "DRIVE_ACTIVE", "DRIVE_INACT", "LEFT_BUTN", "RIGHT_BUTN", "MIN_ICO"};

// The picture names and texts of this program on the graphical front end.
gui::ProgramVariant DosVariant();

// A picture of the data file by name; nothing ("cannot be read") when there is none or its header lies: a
// width or height not in 1..4096, more pixels than the object holds, or a pixel that is no colour.
std::optional<kit::Picture> ReadDataPicture(const kit::Storage& storage, std::string_view name);

}  // namespace sorvane::usorvd
