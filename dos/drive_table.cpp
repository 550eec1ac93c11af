#include "dos/drive_table.h"

namespace sorvane::bios {
namespace {

// The final run of blanks (and the zeros of a short field) is no part of a label.
std::string Trimmed(const char* field, size_t size) {
  std::string text(field, size);
  const size_t end = text.find_last_not_of(std::string(" \0", 2));
  return end == std::string::npos ? "" : text.substr(0, end + 1);
}

}  // namespace

bool QueryDosVolume(DriveTable& table, int drive, uint32_t* serial, std::string* label) {
  MediaId id;
  const int answer = table.GetMediaId(drive, &id);
  if (answer == kDosInvalidDrive) return false;
  *serial = 0;
  label->clear();
  if (answer != 0) return true;
  *serial = id.SerialNum;
  *label = Trimmed(id.VolLabel, sizeof id.VolLabel);
  std::string found;
  if (table.FindVolumeLabel(static_cast<char>('A' + drive - 1), &found)) {
    *label = found.size() > 8 && found[8] == '.' ? found.substr(0, 8) + found.substr(9, 3) : found;
  }
  return true;
}

}  // namespace sorvane::bios
