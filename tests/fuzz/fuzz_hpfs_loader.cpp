// The HPFS volume loader from outside bytes, through the partition list's usage and the information
// record: it must end with a code, keep its figures within the volume, and never write.
#include <cstdint>
#include <cstdlib>

#include "engine/api/volume_info.h"
#include "engine/hpfs/hpfs_usage.h"
#include "tests/fuzz/hpfs_fuzz_disk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sorvane::fuzz;
  HpfsFuzzDisk disk(data, size);
  if (pi* p = disk.Partition()) {
    if (ReadHpfsUsage(p) == 0 && p->FreeSects + p->UsedSects != p->NumSects) std::abort();
    HpfsInfo info{};
    if (GetHpfsInfo(p, &info) == 0) {
      if (info.VolumeSects > p->NumSects || info.FreeDirblks > info.TotalDirblks) std::abort();
      if (info.UsedSects > info.VolumeSects || info.FreeSects > info.VolumeSects || info.BadSects > info.VolumeSects) {
        std::abort();
      }
    }
  }
  if (disk.writes() != 0) std::abort();
  return 0;
}
