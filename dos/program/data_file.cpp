/*
 * DosVariant names the data-file pictures that the front end draws, from the set listed in
 * kDataPictures. ReadDataPicture looks a picture up by name and decodes it.
 */
#include "dos/program/data_file.h"

#include "gui/kit/storage_format.h"

namespace sorvane::usorvd {

gui::ProgramVariant DosVariant() {
  gui::ProgramVariant variant;
  variant.driveSelected = "DRIVE_ACTIVE";
  variant.driveNotSelected = "DRIVE_INACT";
  variant.splash = {"SPLASH1", "SPLASH2", "SPLASH3", "SPLASH4"};
  variant.about = "KVABOUT";
  variant.icon = "MIN_ICO";
  variant.aboutPlatformLine = "DOS 32-bit PM Executable";
  variant.arrowLeft = "LEFT_BUTN";
  variant.arrowRight = "RIGHT_BUTN";
  variant.arrowsRepeat = true;
  variant.creditsAlignedWithBlanks = true;
  return variant;
}

std::optional<kit::Picture> ReadDataPicture(const kit::Storage& storage, std::string_view name) {
  const auto bytes = storage.Find(kit::kKindPicture, name);
  // A name not in the storage gives nothing; otherwise the decoder's result is returned as it is.
  if (!bytes) return std::nullopt;
  return kit::DecodePicture(*bytes);
}

}  // namespace sorvane::usorvd
