/*
 * RunFlopwrite parses the command line and prints the usage or the switch error, or hands the line
 * to a Run. Run::Execute keeps a fixed order: refuse an image on the target, open the image, open
 * and lock the drive and query its formats, read the header or recognise a raw image by its size,
 * show the description and check the image is whole, check and set the format, size the buffer,
 * confirm, write through a TrackWriter, format the remaining tracks, compare the checksum, restore
 * and refresh. Any RunEnd thrown on the way is caught in Execute: its message is printed and the
 * drive abandoned.
 */
#include "diskimage/flopwrite.h"

#include <cstdio>
#include <memory>
#include <string>

#include "diskimage/break_flag.h"
#include "diskimage/command_line.h"
#include "diskimage/drive_session.h"
#include "diskimage/format_check.h"
#include "diskimage/image_decoder.h"
#include "diskimage/image_file.h"
#include "diskimage/image_header.h"
#include "diskimage/messages.h"
#include "diskimage/run_end.h"
#include "diskimage/target_open.h"
#include "diskimage/track_writer.h"

namespace flopwrite {
namespace {

// Eight upper-case hex digits and the terminating zero: 0x1A2B becomes "00001A2B".
std::string HexDword(uint32_t value) {
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(value));
  return digits;
}

// The description comes from the file: control characters other than line breaks and tabs are not
// passed to the terminal.
std::string PrintableDescription(const uint8_t* bytes, std::size_t n) {
  std::string shown;
  // Stops at the first zero byte or after n bytes, whichever comes first.
  for (std::size_t i = 0; i < n && bytes[i] != 0; ++i) {
    const char c = static_cast<char>(bytes[i]);
    const bool control = bytes[i] < 0x20 || bytes[i] == 0x7F;
    // An escape (0x1B) is shown as '?'; carriage returns, line feeds and tabs pass.
    shown += control && c != '\r' && c != '\n' && c != '\t' ? '?' : c;
  }
  return shown;
}

class Run {
 public:
  Run(const CommandLine& line, Console& console, const RunOptions& options)
      : imagePath_(line.image), target_(line.target), switches_(line.switches), console_(console),
        options_(options) {}
  int Execute();

 private:
  void OpenDrive();
  void ReadHeader();
  void PrintDescription();
  void RequireWholeImage();
  void Confirm(const FormatRow& row);
  void CopyImage(TrackWriter& writer, std::vector<uint8_t>& buffer);
  void Decompress(TrackWriter& writer, std::vector<uint8_t>& buffer);
  void CompareChecksum(uint32_t computed);

  std::string imagePath_;
  Target target_;
  Switches switches_;
  Console& console_;
  RunOptions options_;
  ImageFile image_;
  std::unique_ptr<DriveSession> session_;  // after the image: closed before it
  ImageHeader header_;
  bool noDescription_ = false;  // a raw image, or /E
};

void Run::OpenDrive() {
  // The session owns the drive that OpenTarget returns and is created before any lock is tried.
  session_ = std::make_unique<DriveSession>(OpenTarget(target_));
  if (session_->Lock() != 0) {
    RefuseArgument(kExitFailure, text::kDiskError, session_->Drive().Name(),
                   "in use (mounted, mapped by a loop device or held by another program)");
  }
  // Under /F only the recommended format is queried, so the diskette is never read.
  if (const int err = session_->QueryDeviceParams(switches_.format)) {
    // A diskette that holds no DOS diskette is formatted.
    if (switches_.format || err != kErrNotDosDisk) EndRun(kExitFailure, text::kDiskError);
    switches_.format = true;
  }
}

void Run::ReadHeader() {
  uint8_t bytes[kHeaderBytes];
  // An image shorter than a header is refused with its size.
  if (image_.Read(bytes, sizeof bytes) < sizeof bytes) {
    RefuseArgument(kExitReadFailed, text::kReadFailed, imagePath_,
                   std::to_string(image_.Size()) + " bytes, too short for a diskette image");
  }
  header_ = ParseImageHeader(bytes);
  // Starts from /E; a raw image below forces it on.
  noDescription_ = switches_.noDescription;
  if (!IsImageSignature(header_.signature)) {
    // Without a signature the image can only be raw, recognised by its size alone.
    const auto raw = MatchHeaderlessImage(image_.Size());
    if (!raw) {
      RefuseArgument(kExitFailure, text::kNotCompatible, imagePath_,
                     std::to_string(image_.Size()) +
                         " bytes without an image header, not the size of a raw diskette image");
    }
    header_ = *raw;
    noDescription_ = true;
    // The bytes read as a header were image data, so reading starts again at 0.
    image_.Seek(0);
    return;
  }
  if (!IsCompatibleHeader(header_, image_.Size(), !noDescription_)) EndRun(kExitFailure, text::kNotCompatible);
  // Under /E the data follows the header.
}

void Run::PrintDescription() {
  const uint32_t data = DataOffset(header_);
  // The description runs from its offset up to where the data begins.
  std::vector<uint8_t> bytes(data - header_.descriptionOffset);
  image_.Seek(header_.descriptionOffset);
  const std::size_t n = image_.Read(bytes.data(), bytes.size());
  // A short read prints only the bytes read.
  console_.Print(PrintableDescription(bytes.data(), n));
  // Leaves the image at the data for the writing that follows.
  image_.Seek(data);
}

// An image that holds fewer sectors than the format it records was cut short: written out, it would leave
// the rest of the diskette as it was, and zeros lost from its end do not show in the checksum. It is
// refused before anything is written. (Under /E the image carries no such promise.)
void Run::RequireWholeImage() {
  // For 1.44M: 2880 sectors × 512 = 1474560 bytes recorded.
  const uint64_t recorded = ComputedTotalSectors(header_) * kSectorBytes;
  const uint32_t data = DataOffset(header_);
  // Plain data: the file bytes after the data offset, or 0 when the file ends before it.
  uint64_t held = image_.Size() > data ? image_.Size() - data : 0;
  // Compressed data is decoded once to the end only to count its output bytes, then the image is
  // put back at the data so the real decoding starts over.
  if (header_.signature == kCompressedSignature) {
    std::vector<uint8_t> buffer(64 * 1024);
    const auto decoder = std::make_unique<ImageDecoder>();
    held = 0;
    const ImageDecoder::Refill refill = [this](uint8_t* into, std::size_t capacity) {
      return image_.Read(into, capacity);
    };
    const ImageDecoder::Flush count = [&held](uint8_t*, std::size_t bytes) { held += bytes; };
    // Damaged data is a failed read, as it is when it is met while writing.
    if (decoder->Decode(refill, buffer.data(), buffer.size(), count) != ImageDecoder::Result::kEnd) {
      EndRun(kExitReadFailed, text::kReadFailed);
    }
    image_.Seek(data);
  }
  // Held 1474048 against 1474560 recorded is refused, even though the missing bytes could be
  // zeros.
  if (held < recorded) {
    RefuseArgument(kExitReadFailed, text::kReadFailed, imagePath_, "holds fewer sectors than its header records");
  }
}

void Run::Confirm(const FormatRow& row) {
  // /Y with /Q skips the warning entirely; /Y alone prints it without waiting for a key.
  if (switches_.noQuestion && switches_.quiet) return;
  console_.Print(text::kWarningDrive);
  console_.Print(session_->Drive().Name());
  console_.Print(text::kWarningFormat);
  console_.Print(row.name);
  console_.Print(text::kWarningBody);
  if (!switches_.noQuestion) {
    StopOnBreak();
    const int key = console_.ReadKey();
    StopOnBreak();
    // Any key other than Y or y, or -1 for no key, declines; the empty message prints nothing.
    if (key != 'Y' && key != 'y') EndRun(kExitDeclined, "");
    console_.Print(text::kNewLine);
  }
  console_.Print(text::kNewLine);
}

void Run::CopyImage(TrackWriter& writer, std::vector<uint8_t>& buffer) {
  while (true) {
    // A trailing part of a sector is dropped: 1000 bytes read make one sector. The loop ends at
    // the end of the file or when WriteChunk answers false.
    const uint32_t sectors = static_cast<uint32_t>(image_.Read(buffer.data(), buffer.size()) / kSectorBytes);
    if (sectors == 0 || !writer.WriteChunk(buffer.data(), sectors)) return;
  }
}

void Run::Decompress(TrackWriter& writer, std::vector<uint8_t>& buffer) {
  const auto decoder = std::make_unique<ImageDecoder>();
  const ImageDecoder::Refill refill = [this](uint8_t* into, std::size_t capacity) {
    return image_.Read(into, capacity);
  };
  // Past the diskette's end the stream is still decoded to its end code, but nothing more is written.
  const ImageDecoder::Flush flush = [&writer](uint8_t* data, std::size_t bytes) {
    // Decoded bytes are passed as whole sectors; any remainder of a sector is dropped.
    writer.WriteChunk(data, static_cast<uint32_t>(bytes / kSectorBytes));
  };
  // Any result other than kEnd, a damaged or cut-off stream, is a failed read.
  if (decoder->Decode(refill, buffer.data(), buffer.size(), flush) != ImageDecoder::Result::kEnd) {
    EndRun(kExitReadFailed, text::kReadFailed);
  }
}

void Run::CompareChecksum(uint32_t computed) {
  // On a mismatch both the recorded and the calculated value are shown in hex.
  if (computed == header_.checksum) return;
  EndRun(kExitFailure, std::string(text::kChecksumMismatch) + HexDword(header_.checksum) +
                           std::string(text::kChecksumCalculated) + HexDword(computed));
}

int Run::Execute() {
  try {
    // Checked before anything is opened, so an image on the target drive is never locked or
    // written.
    if (ImageIsOnTarget(imagePath_, target_)) EndRun(kExitFailure, text::kSameDrive);
    if (std::string problem; !image_.Open(imagePath_, problem)) {
      RefuseArgument(kExitFailure, text::kOpenFailed, imagePath_, problem);
    }
    OpenDrive();
    ReadHeader();
    if (!noDescription_) {
      PrintDescription();
      RequireWholeImage();
    }
    // The row is used only to name the format in the warning; the working format must be final
    // before SetFormatParams sends it to the drive.
    const FormatRow& row = CheckFormat(header_, switches_, session_->Recommended(), session_->Working());
    if (session_->SetFormatParams() != 0) EndRun(kExitFailure, text::kDiskError);

    const DiskParams& format = session_->Working();
    // The buffer holds whole tracks: 18-sector tracks are 9216 bytes, and 65536 bytes of buffer
    // give 7 tracks, 64512 bytes. A buffer smaller than one track ends the run as out of memory.
    const std::size_t trackBytes = std::size_t{format.sectorsPerTrack} * kSectorBytes;
    const std::size_t tracks = options_.bufferBytes / trackBytes;
    if (tracks == 0) EndRun(kExitNoMemory, text::kNoMemory);
    std::vector<uint8_t> buffer(tracks * trackBytes);

    // The question comes only after the format is set and the buffer exists, so these failures are
    // met before the user is asked.
    Confirm(row);
    StopOnBreak();
    TrackWriter writer(session_->Drive(), format, switches_.format, header_.totalSectors, console_);
    // /C has the boot sector written with the header's media byte and geometry.
    if (switches_.adaptGeometry) writer.PatchBootSector({header_.media, header_.sectorsPerTrack, header_.heads});
    if (header_.signature == kCompressedSignature) {
      Decompress(writer, buffer);
    } else {
      CopyImage(writer, buffer);
    }
    // /F also formats the tracks past the image's end.
    if (switches_.format) writer.FormatRemainingTracks();
    console_.Print(text::kNewLine);
    // Raw images and /E runs carry no checksum to compare.
    if (!noDescription_) CompareChecksum(writer.Checksum());
    // The saved format goes back before the refresh; a failure of either is a disk error.
    if (session_->RestoreDeviceParams() != 0 || session_->Drive().Refresh() != 0) {
      EndRun(kExitFailure, text::kDiskError);
    }
    console_.Print(text::kNewLine);
    console_.Print(text::kCreated);
    // /S drops the bell.
    if (!switches_.silent) console_.Print(text::kBell);
    return 0;
  } catch (const RunEnd& end) {
    if (!end.message.empty()) {
      console_.Print(text::kNewLine);
      console_.Print(end.message);
    }
    // Abandon is called only once a drive was opened; the session's destructor unlocks and
    // restores when the Run is destroyed.
    if (session_) session_->Drive().Abandon();
    return end.exitCode;
  }
}

}  // namespace

int RunFlopwrite(const std::vector<std::string>& args, Console& console, const RunOptions& options) {
  // Held for the whole call, the run included.
  const BreakGuard breakGuard;
  const CommandLine line = ParseCommandLine(args);
  int exitCode = 0;
  switch (line.outcome) {
    case CommandLine::Outcome::kUsage:
      console.Print(text::kUsage);
      return 0;
    case CommandLine::Outcome::kMalformed:
      console.Print(text::kUsage);
      return kExitFailure;
    case CommandLine::Outcome::kInvalidSwitch:
      console.Print(text::kNewLine);
      console.Print(text::kInvalidSwitch);
      exitCode = kExitFailure;
      break;
    case CommandLine::Outcome::kRun:
      exitCode = Run(line, console, options).Execute();
      break;
  }
  // Reached after a switch error or a run; the usage cases return before it.
  console.FinishLine();
  return exitCode;
}

}  // namespace flopwrite
