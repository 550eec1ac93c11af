/*
 * Multiplies the kernel's page count by the page size, giving 0 when either is unknown or not
 * positive, and the largest uint64_t when the product overflows.
 */
#include "engine/host/physical_memory.h"

#include <unistd.h>

#include <limits>

namespace sorvane::host {

uint64_t PhysicalMemoryBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageBytes = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageBytes <= 0) return 0;
  uint64_t bytes = 0;
  if (__builtin_mul_overflow(static_cast<uint64_t>(pages), static_cast<uint64_t>(pageBytes), &bytes)) {
    return std::numeric_limits<uint64_t>::max();
  }
  return bytes;
}

}  // namespace sorvane::host
