// flopwrite's own screen texts.
#pragma once

#include <string_view>

namespace flopwrite::text {

// Line ends are CR LF throughout. Texts that end without CR LF get one added when RefuseArgument
// uses them as its message.
inline constexpr std::string_view kNewLine = "\r\n";
inline constexpr std::string_view kInvalidSwitch = "Invalid switch";
// Ends in CR LF, so it can be shown as it is.
inline constexpr std::string_view kSameDrive = "Source and target drives must be different\r\n";
inline constexpr std::string_view kOpenFailed = "Error while opening the file\r\n";
inline constexpr std::string_view kInvalidDrive = "Invalid drive specified\r\n";
inline constexpr std::string_view kFixedDisk = "Cannot write to a fixed disk\r\n";
// Has no line end of its own, so what the caller prints next follows on the same line.
inline constexpr std::string_view kDiskError = "Disk error";
inline constexpr std::string_view kReadFailed = "Error while reading the file\r\n";
inline constexpr std::string_view kNotCompatible = "File not compatible with flopwrite\r\n";
// Bare like the disk error text: the caller ends or extends the line.
inline constexpr std::string_view kUnsupportedDiskType = "Unsupported disk type";
inline constexpr std::string_view kMediaUnsupported = "Media Unsupported in target drive";
inline constexpr std::string_view kWrongFormat = "Target disk is wrong format\r\n";
inline constexpr std::string_view kNoMemory = "Not enough memory to run flopwrite\r\n";
inline constexpr std::string_view kFormatFailed = "Cannot format target disk\r\n";
inline constexpr std::string_view kWriteProtected = "Access denied or the target disk is write protected\r\n";
inline constexpr std::string_view kWriteFailed = "Error while writing the disk data\r\n";
// Ends ready for the expected checksum to be printed after "Expecting:"; kChecksumCalculated then
// starts the next line for the calculated value.
inline constexpr std::string_view kChecksumMismatch = "Data error - checksum does not compare\r\nExpecting:  ";
inline constexpr std::string_view kChecksumCalculated = "\r\nCalculated: ";
// The success text carries no line end; a beep may follow it unless /S was given.
inline constexpr std::string_view kCreated = "Disk created successfully";
// The terminal bell; the usage text's /S option leaves it out after writing.
inline constexpr std::string_view kBell = "\a";

// The warning before overwriting; the drive and the format name are put in between.
inline constexpr std::string_view kWarningDrive = "\r\n\tDrive ";
// Two tabs separate the drive from the format name on the same line.
inline constexpr std::string_view kWarningFormat = "\t\t";
// Asks for "Y"; any other key cancels.
inline constexpr std::string_view kWarningBody =
    "\r\n\r\nThis diskette is about to be overwritten.\r\n"
    "Be sure it contains no data that you want to keep!\r\n"
    "Also check to be sure the diskette presently\r\n"
    "installed in the drive is the correct type.\r\n\r\n"
    "Press \"Y\" to continue, any other key to cancel.";

// Printed for a command line it cannot use: the syntax, the /F, /Y, /Y/Q, /S and /C options, and
// the rule that the image must not be on the target diskette.
inline constexpr std::string_view kUsage =
    "flopwrite 1.0 - writes a diskette image file back onto a diskette\r\n"
    "Part of Sorvane; free software without warranty.\r\n"
    "Syntax:\r\n"
    "        flopwrite [D:][path]filename.dsk d: [options]\r\n"
    "\r\n"
    "The file must contain an image of the diskette that you wish to create\r\n"
    "in the specified drive. The destination diskette is checked to ensure\r\n"
    "the same format as the diskette from which the file was originally created.\r\n"
    "The file must not be on the diskette in the destination drive.\r\n"
    "\r\n"
    "Options:\r\n"
    " /F The target diskette will be formatted to match the input image.\r\n"
    " /Y Bypasses the user input (y/n) prior to overwriting the target diskette.\r\n"
    " /Y/Q Omits the warning message before overwriting the target diskette.\r\n"
    " /S Silent Mode - Don't Beep after writing diskette.\r\n"
    " /C Used to write 3.5\" images to 5.25\" diskettes or vice versa.\r\n"
    "    See the documentation for usage and limitations.\r\n"
    "\r\n"
    "This program will work on DOS and OS/2 Operating Systems.\r\n";

}  // namespace flopwrite::text
