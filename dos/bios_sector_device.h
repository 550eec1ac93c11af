// A disk as the engine sees it under the BIOS rules: sectors by number, carried out as BIOS calls by
// cylinder, head and sector, track by track, through the transfer buffer in DOS memory. Nothing from
// cylinder 1024 on can be reached.
#pragma once

#include <cstdint>

#include "dos/emulated_bios.h"
#include "engine/base/platform.h"

namespace sorvane::bios {

// The transfer buffer in DOS memory, shared by every disk of the library.
struct TransferBuffer {
  uint16_t Segment = 0;
  uint32_t Sectors = 0;
};

class BiosSectorDevice final : public SectorDevice {
 public:
  // geometry: heads and sectors per track as the BIOS reports them; sectorCount: what the disk holds.
  BiosSectorDevice(EmulatedBios* bios, RealModeMemory* memory, const TransferBuffer* transfer, uint8_t drive,
                   DiskGeometry geometry, uint32_t sectorCount)
      : bios_(bios), memory_(memory), transfer_(transfer), drive_(drive), geometry_(geometry),
        sectorCount_(sectorCount) {}

  uint32_t SectorCount() const override { return sectorCount_; }
  // Track pieces of at most 127 sectors. A BIOS status answers its engine code; a transfer that would
  // reach cylinder 1024 answers 57 after the sectors before it moved.
  [[nodiscard]] int Read(uint32_t first, uint32_t count, uint8_t* buffer) override;
  [[nodiscard]] int Write(uint32_t first, uint32_t count, const uint8_t* buffer) override;
  // The BIOS status of the last transfer that failed with one.
  uint8_t LastStatus() const { return lastStatus_; }

 private:
  [[nodiscard]] int Transfer(uint8_t function, uint32_t first, uint32_t count, uint8_t* buffer);
  // One track piece, in calls of at most the transfer buffer's capacity: 0, 0x11 when a read was corrected,
  // or the failing status.
  uint8_t TrackIo(uint8_t function, uint32_t cylinder, uint32_t head, uint32_t sector, uint32_t count,
                  uint8_t* buffer);

  EmulatedBios* bios_;
  RealModeMemory* memory_;
  const TransferBuffer* transfer_;
  uint8_t drive_;
  DiskGeometry geometry_;
  uint32_t sectorCount_;
  uint8_t lastStatus_ = 0;
};

}  // namespace sorvane::bios
