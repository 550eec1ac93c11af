// Fuzz target for the host layer's parsers of outside bytes: disk arguments typed by the user, the first
// sector of a disk, from which the geometry is inferred, and the disk names the system lists.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "engine/host/disk_arguments.h"
#include "engine/host/geometry.h"
#include "engine/host/system_disks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace sorvane::host;
  const DiskArgument argument = ParseDiskArgument(std::string_view(reinterpret_cast<const char*>(data), size));
  if (argument.Valid && argument.Heads != 0) {
    if (argument.Heads > 255 || argument.SectsPerTrack < 1 || argument.SectsPerTrack > 63) __builtin_trap();
  }

  uint8_t sector0[512] = {};
  std::memcpy(sector0, data, size < sizeof sector0 ? size : sizeof sector0);
  HeadsAndSectors found;
  if (InferGeometryFromTable(sector0, &found)) {
    if (found.Heads < 1 || found.Heads > 255 || found.SectsPerTrack < 1 || found.SectsPerTrack > 63) __builtin_trap();
  }
  uint32_t sectors = 0;
  if (size >= 516) std::memcpy(&sectors, data + 512, sizeof sectors);
  const sorvane::DiskGeometry geometry = ChooseGeometry(sectors, {argument.Heads, argument.SectsPerTrack}, sector0);
  if (static_cast<uint64_t>(geometry.Cylinders) * geometry.Heads * geometry.SectsPerTrack > sectors) __builtin_trap();

  // Two names from the halves of the input: the order of disk names must be a strict weak order.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string_view a = text.substr(0, size / 2), b = text.substr(size / 2);
  IsWholeDiskName(a);
  if (DiskNameLess(a, a) || (DiskNameLess(a, b) && DiskNameLess(b, a))) __builtin_trap();
  return 0;
}
