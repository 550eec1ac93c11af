/*
 * Keeps the tests' platform override and device wrapper in file statics; ActivePlatform falls back
 * to DefaultPlatform whenever no override is set.
 */
#include "engine/base/platform.h"

namespace sorvane {
namespace {
Platform* override_platform = nullptr;
DeviceWrapper& Wrapper() {
  static DeviceWrapper wrapper;
  return wrapper;
}
}  // namespace

void SetPlatformOverride(Platform* platform) { override_platform = platform; }
Platform& ActivePlatform() { return override_platform != nullptr ? *override_platform : DefaultPlatform(); }
void SetDeviceWrapper(DeviceWrapper wrapper) { Wrapper() = std::move(wrapper); }
const DeviceWrapper& CurrentDeviceWrapper() { return Wrapper(); }

}  // namespace sorvane
