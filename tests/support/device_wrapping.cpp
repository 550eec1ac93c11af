/*
 * Chains the new wrapper after the saved one, so it receives the device already wrapped by the
 * earlier layer; the destructor reinstates the saved wrapper.
 */
#include "tests/support/device_wrapping.h"

ScopedDeviceWrapper::ScopedDeviceWrapper(sorvane::DeviceWrapper wrapper)
    : previous_(sorvane::CurrentDeviceWrapper()) {
  sorvane::DeviceWrapper inner = previous_;
  sorvane::SetDeviceWrapper([inner, wrapper](int disk, std::unique_ptr<sorvane::SectorDevice> device) {
    if (inner) device = inner(disk, std::move(device));
    return wrapper(disk, std::move(device));
  });
}

ScopedDeviceWrapper::~ScopedDeviceWrapper() { sorvane::SetDeviceWrapper(previous_); }
