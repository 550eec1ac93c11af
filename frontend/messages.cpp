/*
 * Turns the engine's result codes into text for the user and hands it to whichever display the
 * front end registered. MessageText finds a code by binary search in a table sorted by code, and
 * picks the console wording where a row has one. ShowErrorMessage and TranslateText both copy
 * their text into one shared buffer before they show or return it. SetMessageDisplay must run
 * before ShowErrorMessage shows anything, and it also fixes the form that every later message
 * takes. A pointer either function gives out stays valid only until the next call of either.
 */
#include "frontend/messages.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace {

// One code and its text; a row without ConsoleText shows Text in both forms.
struct MessageRow {
  int Code;
  const char* Text;
  const char* ConsoleText = nullptr;  // where the console shows the text otherwise
};

// Sorted by code.
constexpr MessageRow kMessages[] = {
    {0, "Routine returned successfully"},
    {1, "Not supported"},
    {2, "This operation is illegal"},
    {3, "Not enough memory"},
    {4, "Bad argument/parameter"},
    {6, "Bad pointer"},
    {7, "Operation cancelled by user"},
    {8, "Could not allocate/deallocate DOS real mode memory"},
    {20, "The library or the partition is not open"},
    {21, "Illegal handle, or no handles available"},
    {22, "The lib was closed without closing all opens"},
    {23, "Unsupported version of operating system"},
    {24, "this version will only run under DOS"},
    {25, "User cancelled operation"},
    {26, "The KVDPM.DAT file was not found"},
    {27, "Cannot lock drive"},
    {28, "Cannot unlock drive"},
    {29, "Cannot lock a locked drive"},
    {30, "Cannot unlock an unlocked drive"},
    {31, "Cannot lock drive"},
    {32, "Cannot redetermine media"},
    {33, "The machine must be rebooted now"},
    {35, "Internal Error: Unknown file system"},
    {36, "DPMI Server error"},
    {37, "File or app is open on partition"},
    {38, "Program is running from that partition"},
    {40, "A hard disk is present but can't be accessed"},
    {41, "Can not write, disk is write protected"},
    {42, "Disk changed since last operation"},
    {43, "Unknown unit"},
    {44, "Drive not ready"},
    {45, "CRC error in data"},
    {46, "Seek error"},
    {47, "Unknown media type"},
    {48, "Sector not found"},
    {49, "Write fault"},
    {50, "Read fault"},
    {51, "General hard disk failure"},
    {52, "DMA error"},
    {53, "Lock violation"},
    {54, "Network device fault"},
    {55, "Specified drive is busy"},
    {56, "Unexpected internal error"},
    {57, "Cylinder number is too large for BIOS"},
    {100, "Partition table is bad"},
    {101, "Partition not found in current list"},
    {102, "Boot sector information not correct"},
    {103, "Could not create KV sector (bad sector)"},
    {104, "No sectors in partition"},
    {105, "Partition starts on wrong boundary"},
    {106, "Partition doesn't start with sector one"},
    {107, "Partition begins after end of disk"},
    {108, "Partition doesn't end at end of cylinder"},
    {109, "Partition ends after end of disk"},
    {110, "Partition table number of sectors is inconsistent"},
    {111, "Logical partition starts outside Extended"},
    {112, "Logical partition ends outside Extended"},
    {113, "Partitions overlap"},
    {114, "Start of Logical vs. EPBR is not correct"},
    {115, "End of Logical vs. end of EPBR is not correct"},
    {116, "Partition table Begin and Start inconsistant"},
    {117, "the partition table changed on the disk; the list was read again"},
    {500, "Subdirectory is corrupted"},
    {501, "Cross-linked files were found"},
    {502, "Name already exists in directory"},
    {503, "Path was not found"},
    {504, "File not found"},
    {505, "Path was invalid"},
    {506, "Not enough free space on partition to shrink"},
    {507, "File system not supported (yet)"},
    {508, "As specified, the operation does not change the partition"},
    {800, "HPFS volume > 4GB: Call Tandrel!!"},
    {950, "Unable to detect any disk drives"},
    {951, "An invalid value was entered"},
    // The console breaks this line the same way as 953.
    {952, "Value entered is the same as the current value. No change made.",
     "Value entered is the same as the current value.\n              No change made."},
    {953,
     "The granularity of this drive requires that\n              you enter a greater change to have any "
     "effect.\n              No change made."},
    {1000, "Extended Attributes invalid"},
    {1001, "Extended Attributes special file invalid"},
    {1002, "Found orphaned extended attribute"},
    {1003, "Error trying to init HPFS partition"},
    {1004, "The Fnode parent ptr is not correct"},
    {1005, "Fnode is not dir, but should be!"},
    {1006, "Dirblock is a node, not a leaf"},
    {1007, "Dirblk sig or back ptrs not correct"},
    {1008, "First directory entry is incorrect"},
    {1009, "Sector in alloc sect not correct"},
    {1010, "Number of sectors not equal to file size"},
    {1011, "Alloc sect signature or self ptr not correct"},
    {1012, "SuperBlock not valid"},
    {1013, "SpareBlock not valid"},
    {1014, "Partition not formatted by OS/2 2.x"},
    {1015, "System sector not marked unavailable"},
    {1016, "Sector read error in dir structure"},
    {1017, "Sector read error in system structure"},
    {1018, "Root Fnode ptr invalid"},
    {1019, "Bitmap sectors not marked unavailable"},
    {1020, "OS/2 wasn't shut down properly"},
    {1021, "Hot fixes active -- run CHKDSK from OS/2"},
    {1022, "OS/2 marked partition as corrupt!"},
    {1023, "Too many hot fixes -- run CHKDSK from OS/2"},
    {1024, "Hot-fix sectors not marked unavailable"},
    {1025, "Reserved dirblks not marked unavailable"},
    {1026, "Error in code-page structure"},
    {1027, "Could not account for all sectors"},
    {1028, "Counted more sectors than exist on partition!"},
    {1029, "Error writing bitmap to disk"},
    {1030, "Alloc sector's parent ptr invalid"},
    {1031, "Could not move internal disk structures"},
    {1032, "Could not move the Directory Band"},
    {1033, "Could not shrink partition"},
    {1034, "List of bad sectors is corrupted"},
    {1035, "Too many bad sectors on partition"},
    {1036, "Storage block has wrong # of allocations"},
    {1037, "Dir entry is corrupt"},
    {1038, "Directory block is corrupt"},
    {1039, "Error reading into DirBlk cache"},
    {1040, "DirBlk sector must be multiple of 4"},
    {1041, "SuperBlk.ulSectsOnVol > Bs.bsHugeSects"},
    {1042, "Incorrect # of hotfix sects"},
    {1043, "Parent of dirblk is not fnode"},
    {2001, "FAT copies are not identical"},
    {2002, "There are invalid entries in the FAT"},
    {2003, "File size does not match FAT allocation for file"},
    {2004, "An invalid cluster was found in a directory entry"},
    {2005, "One or more lost clusters were found"},
    {2006, "Too many clusters to allocate at once"},
    {2007, "Cluster size is > MAX_CLUST_BYTES"},
    {2008, "Not enough free clusters on disk"},
    {2009, "Couldn't find free dir entry in root"},
    {2010, "A bad sector was detected in the current or new FS area"},
    {2011, "Entry cannot have both VOL and DIR bits set"},
    {2012, "Formatted FAT file system too big for partition"},
    {2013, "A component of FAT geometry is bad"},
    {2014, "OS/2 is incompatible with the requested FAT size"},
    {2015, "The size of a cluster cannot change"},
};
// The count must change with each row added or removed. It does not check the order, and
// MessageText's binary search needs the rows sorted by Code, so a row put out of order may not be
// found.
static_assert(std::size(kMessages) == 135);

// Stays null until SetMessageDisplay is called; until then ShowErrorMessage still fills the shared
// buffer but shows nothing.
MessageDisplay display = nullptr;
// Messages take the window wording unless SetMessageDisplay names the console.
MessageForm displayForm = MessageForm::Window;

// The shared text buffer of TranslateText and ShowErrorMessage. It holds every text of the program in
// place and grows for a longer one, so no text is ever cut.
const char* CopyToShared(const char* text) {
  // Built once, on the first call; texts shorter than 1024 bytes fit the reserved space without a
  // new allocation, and assign grows the buffer for a longer one.
  static std::string shared = [] {
    std::string buffer;
    buffer.reserve(1024);
    return buffer;
  }();
  // Null becomes the empty string. Each call overwrites the one buffer, so a pointer from an
  // earlier call then reads the new text; a caller that keeps a text must copy it.
  shared.assign(text != nullptr ? text : "");
  return shared.c_str();
}

}  // namespace

const char* MessageText(int code, MessageForm form) {
  // Finds the first row whose Code is not less than code, in logarithmic time over the 135 rows.
  auto row = std::lower_bound(std::begin(kMessages), std::end(kMessages), code,
                              [](const MessageRow& r, int c) { return r.Code < c; });
  // A code with no row gives the empty string: for 5 the search lands on the row for 6, whose code
  // differs, so "" comes back; the same happens past the last row, for anything above 2015.
  if (row == std::end(kMessages) || row->Code != code) return "";
  // The console wording is used only when the form is Console and the row has one; for 952 the
  // console gets the line broken before "No change made.", while the window gets it on one line.
  return form == MessageForm::Console && row->ConsoleText != nullptr ? row->ConsoleText : row->Text;
}

// Both settings apply to every later ShowErrorMessage; passing null turns showing off again.
void SetMessageDisplay(MessageDisplay shown, MessageForm form) {
  display = shown;
  displayForm = form;
}

void ShowErrorMessage(int code) {
  // The text is looked up in the form chosen at registration and copied into the shared buffer, so
  // the callback gets "" for an unknown code rather than a null pointer.
  const char* text = CopyToShared(MessageText(code, displayForm));
  if (display != nullptr) display(code, text);
}

// The text comes back unchanged, only copied into the shared buffer; null gives "".
const char* TranslateText(const char* text) { return CopyToShared(text); }
