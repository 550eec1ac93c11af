// The FAT check over volumes from outside bytes: it must end with a code, keep its counts consistent on
// success, and never write. Listing every error finds one exactly when stopping at the first does, and a
// volume the check passes is walked whole. Input: the first sectors of the volume.
#include <cstdint>
#include <cstdlib>

#include "engine/fat/fat_check.h"
#include "engine/fat/fat_check_info.h"
#include "engine/fat/fat_params.h"
#include "tests/fuzz/fat_fuzz_disk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sorvane::fuzz;
  if (size < 512) return 0;
  FatFuzzDisk disk(data, size);
  if (pi* p = disk.Partition()) {
    FatCheckResult r{};
    const int first = GetFatCheckInfo(p, &r);
    if (first == 0) {
      if (static_cast<uint64_t>(r.ClustersUsed) + r.ClustersFree + r.ClustersBad != r.ClustersTotal) std::abort();
      // Without errors every used cluster belongs to exactly one directory or file.
      if (r.BytesInDirs + r.BytesInFiles + r.BytesSlack != r.BytesUsed) std::abort();
    }
    // Every error listed, and the structure walk with a callback.
    FatParms parms{};
    FatCheckStats stats{};
    const int every = CheckDisk(p, &parms, &stats, 0);
    if ((every == 0) != (first == 0)) std::abort();
    FreeFatParms(&parms);
    const auto walkOn = [](int, FatParms*, const char* path, DirEntry&, int*) { return path[0] == '\\' ? 0 : 1; };
    const int walk = CheckDisk(p, &parms, &stats, kCheckCallback | kCheckQuiet, walkOn);
    if (every == 0 && walk != 0) std::abort();
    FreeFatParms(&parms);
  }
  if (disk.writes() != 0) std::abort();
  return 0;
}
