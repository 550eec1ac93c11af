// The FAT check over volumes from outside bytes: it must end with a code, keep its counts consistent on
// success, and never write. Input: the first sectors of the volume.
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
    if (GetFatCheckInfo(p, &r) == 0) {
      if (static_cast<uint64_t>(r.ClustersUsed) + r.ClustersFree + r.ClustersBad != r.ClustersTotal) std::abort();
      // Without errors every used cluster belongs to exactly one directory or file.
      if (r.BytesInDirs + r.BytesInFiles + r.BytesSlack != r.BytesUsed) std::abort();
    }
    // Every error listed, and the structure walk with a callback.
    FatParms parms{};
    FatCheckStats stats{};
    CheckDisk(p, &parms, &stats, 0);
    FreeFatParms(&parms);
    CheckDisk(p, &parms, &stats, kCheckCallback | kCheckQuiet,
              [](int, FatParms*, const char* path, DirEntry&, int*) { return path[0] == '\\' ? 0 : 1; });
    FreeFatParms(&parms);
  }
  if (disk.writes() != 0) std::abort();
  return 0;
}
