// The KV sector: while an operation rewrites a partition in a way an interruption could leave half done,
// the partition's last sector records what the partition was, and its type byte is the in-progress type
// 0x3C (SetTypeByte). Kind 1 is kept by the FAT-to-HPFS conversion, kind 3 by the HPFS enlargement. The
// program only writes the sector and overwrites it with zeros when the operation completes.
#pragma once

#include <cstdint>

constexpr uint32_t kKvSignature = 0x2A201A4C;
constexpr uint32_t kKvKindConversion = 1;
constexpr uint32_t kKvKindEnlargement = 3;

// Kind 1. State words: bootAreaIntact 1, then 0 from the moment the old boot area is about to be
// overwritten; hpfsState 2, then 1 once the HPFS boot sector, super block and spare block are written.
struct KvConversionRecord {
  uint16_t BootAreaIntact;
  uint16_t HpfsState;
  uint32_t ReservedSects;      // of the FAT volume
  uint32_t FirstRootSect;      // of the FAT volume
  uint32_t SuperCopySect;      // where a copy of the new super block waits
  uint32_t SpareCopySect;      // where a copy of the new spare block waits
  uint8_t OldType;             // the partition's type byte before the conversion
  const uint8_t* FatBootSector;  // 512 bytes; its bytes 11 to 61 are kept
};

// Kind 3.
struct KvEnlargementRecord {
  uint8_t OldType;
  uint8_t OldFsKind;
  uint32_t OwnSect;            // the KV sector's own place (new size - 1)
  uint32_t OldVolumeSects;     // the volume's sector count before the enlargement
  uint32_t NewSize;            // the partition's new size
  const uint8_t* HpfsBootSector;  // 512 bytes; its bytes 11 to 61 are kept
};

// Build the 512-byte image in sector (cleared first, so every byte not named is 0).
void BuildKvConversionSector(uint8_t* sector, const KvConversionRecord& record);
void BuildKvEnlargementSector(uint8_t* sector, const KvEnlargementRecord& record);
// Changes the two state words of a kind-1 image in place.
void SetKvConversionState(uint8_t* sector, uint16_t bootAreaIntact, uint16_t hpfsState);

// Before a conversion changes anything: whether the partition's last sector can be read; 0 or 103.
[[nodiscard]] int ProbeKvSector(int handle, uint32_t sect, uint8_t* buffer);
// Writes the image at sect of the partition behind handle (one sector, kvLogWrite). I/O code.
[[nodiscard]] int WriteKvSector(int handle, uint32_t sect, const uint8_t* sector);
// Writes the image at the last sector of a partition about to grow to newSize, then reads it back into the
// same buffer; the partition's size allows those sectors only for these two transfers. I/O code.
[[nodiscard]] int WriteKvSectorPastEnd(int handle, uint32_t newSize, uint8_t* sector);
// Overwrites the KV sector at sect with zeros. 0, 3, or an I/O code.
[[nodiscard]] int ClearKvSector(int handle, uint32_t sect);
