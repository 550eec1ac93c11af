/*
 * MapBiosError searches the table for the status; a status not listed falls back by direction.
 */
#include "dos/bios_status.h"

#include "dos/bios_codes.h"
#include "engine/api/result_codes.h"

namespace sorvane::bios {
namespace {

struct StatusRow {
  uint8_t Status;
  int Code;
};

// Each status appears once, so the first match is the only one.
constexpr StatusRow kStatusCodes[] = {
    {0x01, kBadBiosCommand},  {0x0C, kBadBiosCommand},  {0x02, kSectorNotFound}, {0x04, kSectorNotFound},
    {0x0A, kSectorNotFound},  {0x0B, kSectorNotFound},  {0x03, kWriteProtected}, {0x06, kDiskChanged},
    {0x08, kDmaError},        {0x09, kDmaError},        {0x10, kCrcError},       {0x11, kCrcError},
    {kBiosCallFailed, kRealModeCallFailed},              {0xAA, kNotReady},       {0xCC, kWriteFault},
};

}  // namespace

int MapBiosError(uint8_t status, bool writing) {
  for (const StatusRow& row : kStatusCodes) {
    if (row.Status == status) return row.Code;
  }
  // E.g. status 0xBB gives kWriteFault when writing and kReadFault when reading.
  return writing ? kWriteFault : kReadFault;
}

}  // namespace sorvane::bios
