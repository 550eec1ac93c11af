// Result codes that only the BIOS rules give. Their messages are in the front ends' message table.
#pragma once

namespace sorvane::bios {

enum BiosResultCode : int {
  kNoDosMemory = 8,           // DOS has too little memory for the transfer buffer, or refused its free
  kRealModeCallFailed = 36,
  kDiskChanged = 42,
  kDmaError = 52,
  kCylinderTooLarge = 57,     // a transfer that would reach cylinder 1024
  kBadBiosCommand = 701,
};

}  // namespace sorvane::bios
