// BIOS disk status bytes (the AH of a failed INT 13h call) as the engine's result codes.
#pragma once

#include <cstdint>

namespace sorvane::bios {

// BIOS statuses the layer and the emulated BIOS name.
enum BiosStatus : uint8_t {
  kBiosOk = 0x00,
  kBiosBadCommand = 0x01,
  kBiosWriteProtected = 0x03,
  kBiosSectorNotFound = 0x04,
  kBiosDmaBoundary = 0x09,
  kBiosUncorrectable = 0x10,
  kBiosCorrected = 0x11,     // the data was read, corrected by ECC: a success
  kBiosCallFailed = 0x12,    // not the BIOS's: the real-mode call itself did not happen
  kBiosNotReady = 0xAA,
  kBiosUndefined = 0xBB,
  kBiosWriteFault = 0xCC,
};

// The engine code of a failed transfer's status. A status without a code of its own is a general failure,
// reported as a read fault when reading and a write fault when writing.
[[nodiscard]] int MapBiosError(uint8_t status, bool writing);

}  // namespace sorvane::bios
