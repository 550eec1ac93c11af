// Installs a test wrapper around every disk the engine opens for the life of the object, on top of any
// wrapper installed before it (so a recording disk can sit over a faulty one), and puts the earlier one back.
#pragma once

#include <memory>

#include "engine/base/platform.h"

class ScopedDeviceWrapper {
 public:
  explicit ScopedDeviceWrapper(sorvane::DeviceWrapper wrapper);
  ~ScopedDeviceWrapper();
  ScopedDeviceWrapper(const ScopedDeviceWrapper&) = delete;
  ScopedDeviceWrapper& operator=(const ScopedDeviceWrapper&) = delete;

 private:
  sorvane::DeviceWrapper previous_;
};
