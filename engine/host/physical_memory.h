// The machine's physical memory.
#pragma once

#include <cstdint>

namespace sorvane::host {

// Bytes of physical memory, 0 when the system does not tell.
uint64_t PhysicalMemoryBytes();

}  // namespace sorvane::host
