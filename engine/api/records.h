// The engine's in-memory records of disks and partitions, and the small records its entry points fill.
// These live only in memory; on-disk formats are read and written through le.h.
#pragma once

#include <cstdint>

// FsKind values. Any value not named here is the partition's type byte itself.
enum : uint8_t {
  kKindUnknown = 0,
  kKindFat = 1,
  kKindXenix = 2,
  kKindFree = 3,
  kKindNtfs = 4,
  kKindExtended = 5,
  kKindEpbr = 6,
  kKindHpfs = 7,
  kKindBootManager = 10,
  kKindInProgress = 60,
};

// pi Flags.
enum : uint8_t {
  kPiClassified = 0x01,
  kPiActive = 0x02,
  kPiLogical = 0x04,
  kPiCheckFailed = 0x08,
  kPiUnformatted = 0x10,
  kPiClone = 0x20,
  kPiLocked = 0x80,
};

// pi Flags2.
enum : uint8_t {
  kPi2InProgressType = 0x01,
  kPi2RestartPending = 0x02,
  kPi2PastCyl1023 = 0x04,
  kPi2ChainCut = 0x08,  // stands for the unknown rest of the extended partition behind a cut EPBR chain
  kPi2SparesInUse = 0x10,  // an HPFS volume whose hot fixes or spare dirblks are in use: never resized
};

// OpsAllowed bits.
enum : uint8_t {
  kOpResize = 0x08,
  kOpConvert = 0x10,
  kOpMove = 0x20,
  kOpCheck = 0x40,
  kOpInfo = 0x80,
};

constexpr uint32_t kNoTableSect = 0xFFFFFFFFu;
constexpr uint8_t kNoTableSlot = 255;
constexpr uint32_t kNoLimit = 0xFFFFFFFFu;
constexpr int kMaxDisks = 4;

struct DiskInfo;

// One partition record: a primary, the extended partition, an extended-boot-record link, a logical
// partition or a free area. Kept per disk in a list sorted by StartSect.
struct pi {
  pi* Next;
  DiskInfo* Disk;
  uint8_t Flags;
  uint8_t Flags2;
  uint8_t Spare;
  uint8_t OpsAllowed;
  uint32_t StartSect;
  uint32_t NumSects;
  uint32_t UsedSects;
  uint32_t FreeSects;
  uint32_t FileCount;
  uint32_t MaxSects;
  uint32_t FirstCylSects;
  uint32_t CylSects;
  uint32_t TableSect;
  uint8_t TableSlot;
  uint8_t SysType;
  uint8_t FsKind;
  uint8_t DriveLetter;
  uint32_t SerialNum;
  char Label[16];
  uint16_t SectSize;
  uint16_t FsSectFactor;
  int32_t hDasd;  // lock token of the platform while locked, else -1
  uint32_t OrigStartSect;
  uint32_t OrigNumSects;
  uint32_t OrigTableSect;
  uint8_t OrigTableSlot;
  uint8_t OrigSysType;
  uint8_t OrigFsKind;
};

// Flags, Flags2, the spare byte and OpsAllowed seen as one word, as the front ends' rows carry them.
inline uint32_t PiFlagWord(const pi& p) {
  return static_cast<uint32_t>(p.Flags) | (static_cast<uint32_t>(p.Flags2) << 8) |
         (static_cast<uint32_t>(p.Spare) << 16) | (static_cast<uint32_t>(p.OpsAllowed) << 24);
}

inline uint64_t PiEnd(const pi& p) { return static_cast<uint64_t>(p.StartSect) + p.NumSects; }
inline bool IsFormattedFat(const pi* p) { return p->FsKind == kKindFat && (p->Flags & kPiUnformatted) == 0; }

// DiskInfo Flags.
enum : uint32_t {
  kDiskFreePisExist = 0x02,
  kDiskChainOutOfOrder = 0x04,  // the chain of extended boot records goes back and forth
};

// One physical disk (or disk image).
struct DiskInfo {
  pi* FirstPi;
  DiskInfo* Next;
  uint32_t Flags;
  uint16_t DiskNum;
  uint16_t Cylinders;
  uint16_t Heads;
  uint16_t SectsPerTrack;
  uint32_t hDevice;
  pi* ExtendedPi;
  uint32_t Cyl1024Sect;
  uint32_t LimitSect;
};

// Sectors of the disk that whole cylinders cover; sectors past the last whole cylinder are not used.
inline uint64_t DiskTotalSects(const DiskInfo& d) {
  return static_cast<uint64_t>(d.Cylinders) * d.Heads * d.SectsPerTrack;
}

struct MoveLimits {
  uint32_t FreeBefore;
  uint32_t NumSects;
  uint32_t FreeAfter;
};

struct ResizeLimits {
  uint32_t MinSects;
  uint32_t MaxSects;
  // The code that keeps the partition from growing into free room after it (0: none), for the front ends
  // to say why no larger size is offered.
  int32_t GrowBlocked = 0;
};

#pragma pack(push, 1)
struct ConvertOptions {
  uint8_t TargetKind;
  uint32_t Flags;
};
#pragma pack(pop)

struct DateStamp {
  uint8_t Year;  // years since 1970
  uint8_t Month;  // 0-11
  uint8_t Day;    // 1-31; 0 only in an all-zero stamp (never)
  uint8_t Hour;
  uint8_t Minute;
  uint8_t Second;
  uint16_t Zero;
};

struct FatInfo {
  uint32_t FirstSect;
  uint32_t LastSect;
  uint16_t FirstCyl, FirstHead, FirstSector;
  uint16_t LastCyl, LastHead, LastSector;
  uint32_t TotalSects;
  uint32_t UsedClusters;
  uint32_t FreeClusters;
  uint32_t BadClusters;
  uint32_t TotalClusters;
  uint16_t BytesPerSect;
  uint8_t SectsPerCluster;
  uint8_t NumFats;
  uint16_t SectsPerFat;
  uint16_t RootEntries;
  uint16_t RootSects;
  uint16_t FirstFatSect;
  uint32_t FirstRootSect;
  uint32_t FirstDataSect;
  uint16_t Cylinders, Heads, SectsPerTrack;
  uint8_t SysType;
};

struct HpfsInfo {
  uint32_t FirstSect, LastSect;
  uint16_t FirstCyl, FirstHead, FirstSector;
  uint16_t LastCyl, LastHead, LastSector;
  uint32_t TotalSects;
  uint32_t UsedSects;
  uint32_t FreeSects;
  uint32_t BadSects;
  uint32_t VolumeSects;
  uint32_t Status;
  DateStamp LastChkdsk;
  DateStamp LastOptimize;
  uint32_t DirBandFirst;
  uint32_t DirBandLast;
  uint32_t FreeDirblks;
  uint32_t TotalDirblks;
  uint32_t SpareDirblksUsed;
  uint32_t SpareDirblks;
  uint32_t HotFixesUsed;
  uint32_t HotFixesMax;
  uint16_t Cylinders, Heads, SectsPerTrack;
  uint8_t Version;
};
