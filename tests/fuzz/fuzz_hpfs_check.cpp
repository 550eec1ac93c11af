// The HPFS check from outside bytes: it must end with a code (never a crash or a hang), account for every
// sector of a volume it passes, and never write.
#include <cstdint>
#include <cstdlib>

#include "engine/hpfs/hpfs_check_info.h"
#include "tests/fuzz/hpfs_fuzz_disk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sorvane::fuzz;
  HpfsFuzzDisk disk(data, size);
  if (pi* p = disk.Partition()) {
    HpfsCheckResult r{};
    if (GetHpfsCheckInfo(p, &r) == 0) {
      if (static_cast<uint64_t>(r.SectsUsed) + r.SectsFree + r.SectsBad != r.SectsTotal) std::abort();
      if (r.FilesAndDirs != r.Files + r.Dirs || r.Dirs == 0) std::abort();
    }
  }
  if (disk.writes() != 0) std::abort();
  return 0;
}
