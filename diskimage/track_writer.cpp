/*
 * TrackWriter takes the image's chunks in order, keeping nextSector_ as its place on the diskette.
 * Each chunk is split into writes that stop at track ends. When formatting, each write is preceded
 * by formatting its track, and each write is read back. A failure or a break throws RunEnd. The
 * order of calls is WriteChunk until it answers false or the image ends, then
 * FormatRemainingTracks when formatting, then Checksum.
 */
#include "diskimage/track_writer.h"

#include <algorithm>
#include <string>

#include "diskimage/boot_sector.h"
#include "diskimage/break_flag.h"
#include "diskimage/image_header.h"
#include "diskimage/messages.h"
#include "diskimage/run_end.h"

namespace flopwrite {

void StopOnBreak() {
  // The exit code is 128 plus the signal's number, e.g. signal 2 gives 130, with no message.
  if (const int signalNumber = BreakSignal()) EndRun(128 + signalNumber, "");
}

TrackWriter::TrackWriter(DisketteDrive& drive, const DiskParams& format, bool formatTracks, uint32_t percentBase,
                         Console& console)
    : drive_(drive), format_(format), formatTracks_(formatTracks), percentBase_(percentBase), console_(console) {}

void TrackWriter::ShowPercent(uint64_t sectors) {
  // E.g. 720 of a base of 2880 gives 25; a base of 0 shows 100 at once; the value is capped at
  // 100.
  const uint64_t percent = percentBase_ == 0 ? 100 : std::min<uint64_t>(100, sectors * 100 / percentBase_);
  std::string line = "\t";
  if (percent == 100) {
    line += "100";
  } else {
    // Right-aligned in three columns: 5 shows as "  5", 25 as " 25".
    line += ' ';
    line += percent >= 10 ? static_cast<char>('0' + percent / 10) : ' ';
    line += static_cast<char>('0' + percent % 10);
  }
  // The closing CR returns to the line start, so the next percentage overwrites this one.
  console_.Print(line + " percent written\r");
}

void TrackWriter::FormatTrackOf(uint32_t sector) {
  // E.g. 18 sectors per track and 2 heads: sector 40 lies in track 2, which is cylinder 1, head 0.
  const uint32_t track = sector / format_.sectorsPerTrack;
  const int err = drive_.FormatTrack(static_cast<uint16_t>(track / format_.heads),
                                     static_cast<uint16_t>(track % format_.heads));
  if (err != 0) EndRun(kExitFailure, text::kFormatFailed);
}

uint32_t TrackWriter::WriteTrack(uint32_t sector, uint32_t remaining, const uint8_t* data) {
  // The count stops at the track's end: sector 40 with 18 per track leaves 14 sectors.
  const uint32_t count = std::min(format_.sectorsPerTrack - sector % format_.sectorsPerTrack, remaining);
  if (formatTracks_) FormatTrackOf(sector);
  int err = drive_.WriteSectors(sector, count, data);
  // Only sectors written without error are read back.
  if (err == 0) err = drive_.VerifySectors(sector, count, data);
  if (err == kErrWriteProtect) EndRun(kExitWriteProtected, text::kWriteProtected);
  // Any other drive error code becomes the exit code.
  if (err != 0) EndRun(err, text::kWriteFailed);
  return count;
}

bool TrackWriter::WriteChunk(uint8_t* data, uint32_t sectors) {
  const uint32_t total = format_.totalSectors;
  if (nextSector_ >= total) return false;
  const uint32_t count = std::min(sectors, total - nextSector_);
  // The checksum is taken before the boot sector patch, so it covers the image's own bytes.
  checksum_ = AddChecksum(checksum_, data, std::size_t{count} * kSectorBytes);
  if (patch_ && nextSector_ == 0 && count > 0) {
    flopwrite::PatchBootSector(data, patch_->media, patch_->sectorsPerTrack, patch_->heads);
    // Cleared so the patch is applied once only.
    patch_.reset();
  }
  uint32_t done = 0;
  while (done < count) {
    StopOnBreak();
    done += WriteTrack(nextSector_ + done, count - done, data + std::size_t{done} * kSectorBytes);
    ShowPercent(uint64_t{nextSector_} + done);
  }
  nextSector_ += count;
  return nextSector_ < total;
}

void TrackWriter::FormatRemainingTracks() {
  const uint32_t spt = format_.sectorsPerTrack;
  // Starts at the first track boundary at or after nextSector_; e.g. 40 with 18 per track starts
  // at 54, since the track holding 36 to 53 was already formatted when it was written.
  for (uint64_t sector = (uint64_t{nextSector_} + spt - 1) / spt * spt; sector < format_.totalSectors;
       sector += spt) {
    StopOnBreak();
    FormatTrackOf(static_cast<uint32_t>(sector));
  }
  // The base itself always shows 100 percent.
  ShowPercent(percentBase_);
}

}  // namespace flopwrite
