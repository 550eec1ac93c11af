// The image header and everything flopwrite decides from it: compatibility, the format row, the /C
// adaptation and the boot sector's parameter block.
#include <cstddef>
#include <cstdint>

#include "diskimage/boot_sector.h"
#include "diskimage/format_check.h"
#include "diskimage/image_header.h"
#include "diskimage/run_end.h"

using namespace flopwrite;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  // Inputs shorter than a header are skipped.
  if (size < kHeaderBytes) return 0;
  ImageHeader header = ParseImageHeader(data);
  // Without a signature the whole input is taken as a headerless image, which only sizes with a
  // raw match pass.
  if (!IsImageSignature(header.signature)) {
    const auto raw = MatchHeaderlessImage(size);
    if (!raw) return 0;
    header = *raw;
  }
  if (!IsCompatibleHeader(header, size, data[0] & 1)) return 0;
  DiskParams media;
  if (size >= kHeaderBytes + 512) {
    // Byte 1 chooses any device type; otherwise byte 2 gives one from 0 to 9.
    media.deviceType = data[1] & 1 ? kDeviceTypeAny : data[2] % 10;
    ReadBootSectorParams(data + kHeaderBytes, media);
  }
  Switches switches;
  switches.format = data[3] & 1;
  switches.adaptGeometry = data[3] & 2;
  // Byte 4 picks the recommended row, wrapped by the table's size.
  DiskParams recommended = ParamsFromRow(kFormatRows[data[4] % kFormatRows.size()], media.deviceType);
  try {
    const FormatRow& row = CheckFormat(header, switches, recommended, media);
    // Traps if a returned row leaves the working parameters at another total or with zero sectors
    // per track; refusals are expected.
    if (media.totalSectors != row.totalSectors || media.sectorsPerTrack == 0) __builtin_trap();
  } catch (const RunEnd&) {
  }
  return 0;
}
