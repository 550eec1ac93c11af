// Writes the image's sectors onto the diskette in chunks, track by track: formats each track first when
// formatting, reads every piece back, shows the percentage written, and keeps the checksum of exactly
// the sectors that go on the diskette (a chunk that runs past the diskette's end is cut there).
#pragma once

#include <cstdint>
#include <optional>

#include "diskimage/console.h"
#include "diskimage/diskette_drive.h"

namespace flopwrite {

struct BootPatch {
  uint8_t media;
  uint16_t sectorsPerTrack;
  uint16_t heads;
};

class TrackWriter {
 public:
  // format: the working format set on the drive; percentBase: the sector count that makes 100 percent.
  TrackWriter(DisketteDrive& drive, const DiskParams& format, bool formatTracks, uint32_t percentBase,
              Console& console);
  // /C: the boot sector at the start of the first chunk gets these values before it is written.
  void PatchBootSector(const BootPatch& patch) { patch_ = patch; }

  // Writes the next sectors of the image from data; answers false once the diskette is full.
  bool WriteChunk(uint8_t* data, uint32_t sectors);
  // After the last chunk, when formatting: formats the tracks that nothing was written to.
  void FormatRemainingTracks();
  uint32_t Checksum() const { return checksum_; }

 private:
  uint32_t WriteTrack(uint32_t sector, uint32_t remaining, const uint8_t* data);
  void FormatTrackOf(uint32_t sector);
  void ShowPercent(uint64_t sectors);

  DisketteDrive& drive_;
  DiskParams format_;
  bool formatTracks_;
  uint32_t percentBase_;
  Console& console_;
  std::optional<BootPatch> patch_;
  uint32_t nextSector_ = 0;
  uint32_t checksum_ = 0;
};

// Ends the run when a break was asked for: with 128 plus the signal's number, since a run that stops
// part way has not made the diskette.
void StopOnBreak();

}  // namespace flopwrite
