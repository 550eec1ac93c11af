// Moving the OS/2 extended attributes of a converted FAT volume from "EA DATA. SF" to the new HPFS files:
// each handle's set is read whole and checked, then stored with its fnode, inside it when the converted
// list fits, else in runs of sectors (under an allocation sector when there are several); values of more
// than 128 bytes go to sectors of their own.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/api/records.h"
#include "engine/fat/fat_volume.h"
#include "engine/hpfs/hpfs_rover_allocator.h"

// One attribute of a set, pointing into the set's bytes.
struct EaItem {
  uint8_t Flags;
  uint8_t NameLength;
  uint16_t ValueLength;
  const uint8_t* Name;
  const uint8_t* Value;
};

constexpr uint32_t kEaSetBufferBytes = 65536;
// Values longer than this leave the list for sectors of their own.
constexpr uint32_t kEaMaxInlineValue = 128;
// Room for a list inside an fnode.
constexpr uint32_t kEaFnodeRoom = 316;
// The most pieces of 512 bytes a converted list may take.
constexpr uint32_t kEaMaxListRuns = 128;
constexpr uint8_t kEaNeeded = 0x80;
constexpr uint8_t kEaIndirect = 0x01;

// Splits a record of "EA DATA. SF" (26 header bytes, the 32-bit list size with its own 4 bytes, the list)
// of length bytes into its attributes. Every size is checked against the record first: 0, or 1000.
[[nodiscard]] int ParseEaSet(const uint8_t* record, uint32_t length, std::vector<EaItem>* items);

// Where one converted attribute list went.
struct EaPlacement {
  uint32_t InsideBytes = 0;   // the list is inside the fnode (fnode +0x34)
  uint32_t OutsideBytes = 0;  // or outside (fnode +0x2C)
  uint32_t OutsideLsn = 0;
  bool OutsideIsTree = false;
  uint32_t SourceBytes = 0;   // the set's list as "EA DATA. SF" held it
  uint32_t Needed = 0;        // attributes that must be understood
};

class EaTransfer {
 public:
  // Opens the FAT volume of p for reading sets. 0, 3 or the volume's code.
  [[nodiscard]] int Open(pi* p);
  void Close();
  // Reads and checks every set "EA DATA. SF" holds, used or not. 0 (also without the file), 1000, 3000, or
  // a read code.
  [[nodiscard]] int CheckAllSets();
  // Loads the set of handle (not 0). 0, 1000, 3000 or a read code.
  [[nodiscard]] int Read(uint16_t handle);
  // Stores the loaded set for the fnode at fnodeLsn: writes values and list runs, fills the fnode's
  // attribute fields and the directory entry's size and need flag. 0, 1000, 2008 or a write code.
  [[nodiscard]] int Write(int handle, HpfsRoverAllocator& alloc, uint8_t* fnode, uint32_t fnodeLsn, uint8_t* dirEntry);

 private:
  std::unique_ptr<FatVolume> volume_;
  HeapBlock<uint8_t> buffer_;
  std::vector<EaItem> items_;
  bool loaded_ = false;
};

// Writes bytes of data to one new run of whole sectors (zero-padded), found upwards from the low rover.
// 0, 2008 or a write code.
[[nodiscard]] int WriteEaRun(int handle, HpfsRoverAllocator& alloc, const uint8_t* data, uint32_t bytes, uint32_t* lsn);
