// libFuzzer target: the kit's storage reader and the picture decoder on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gui/kit/picture.h"
#include "gui/kit/storage.h"
#include "gui/kit/storage_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sorvane::kit;
  // The input is read as a storage file; every help-text and picture name it lists is looked up,
  // and each picture found is then decoded.
  const Storage storage = Storage::FromBytes(std::vector<uint8_t>(data, data + size));
  for (uint32_t kind : {kKindHelpText, kKindPicture}) {
    for (const std::string& name : storage.Names(kind)) {
      const auto bytes = storage.Find(kind, name);
      if (bytes && kind == kKindPicture) (void)DecodePicture(*bytes);
    }
  }
  (void)DecodePicture(std::span<const uint8_t>(data, size));
  // libFuzzer expects zero here; a failure shows only as a crash or a sanitizer report.
  return 0;
}
