/*
 * Matches an image's file-system size to a row of the format table and to the target diskette.
 * AdaptGeometry may first stretch the image to the drive's format. CheckFormat then looks up the
 * row, checks the drive's device type and the diskette's present size, and leaves the row's
 * parameters in working for writing.
 */
#include "diskimage/format_check.h"

#include <cstdio>
#include <string>

#include "diskimage/messages.h"
#include "diskimage/run_end.h"

namespace flopwrite {

void AdaptGeometry(ImageHeader& header, uint64_t& totalSectors, const DiskParams& driveFormat) {
  if (totalSectors > driveFormat.totalSectors) return;
  header.media = driveFormat.media;
  header.sectorsPerTrack = driveFormat.sectorsPerTrack;
  header.heads = driveFormat.heads;
  totalSectors = driveFormat.totalSectors;
}

const FormatRow& CheckFormat(ImageHeader& header, const Switches& switches, const DiskParams& recommended,
                             DiskParams& working) {
  uint64_t total = ComputedTotalSectors(header);
  // Adapting comes first because the row is looked up by the total, which adapting may have
  // enlarged.
  if (switches.adaptGeometry) AdaptGeometry(header, total, switches.format ? recommended : working);
  const FormatRow* row = FindFormatRow(total);
  if (row == nullptr) EndRun(kExitFailure, text::kUnsupportedDiskType);
  if (header.totalSectors == 0 || switches.format) header.totalSectors = row->totalSectors;
  if (!RowAcceptsDeviceType(*row, working.deviceType)) EndRun(kExitFailure, text::kMediaUnsupported);
  // Only under /F, when the diskette gets formatted anyway, may its present size differ from the
  // image's.
  if (!switches.format && working.totalSectors != total) {
    char expecting[96];
    std::snprintf(expecting, sizeof expecting, "Expecting %u side(s) - %02u tracks - %2u sectors per track",
                  unsigned{row->heads}, unsigned{row->cylinders}, unsigned{row->sectorsPerTrack});
    EndRun(kExitFailure, std::string(text::kWrongFormat) + expecting);
  }
  working = ParamsFromRow(*row, working.deviceType);
  return *row;
}

}  // namespace flopwrite
