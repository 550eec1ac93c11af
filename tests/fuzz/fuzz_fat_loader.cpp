// FAT boot sectors and FATs from outside bytes: the layout, the FAT load, the information record and the
// volume reader must answer a code or a result, stay inside their buffers and never write. What the reader
// answers must not depend on how it got there: a file's bytes read again after a seek, and an
// extended-attribute set read again once the attribute file is open, are the ones read the first time.
// Input: the first sectors of the volume.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/api/volume_info.h"
#include "engine/fat/fat_params.h"
#include "engine/fat/fat_table.h"
#include "engine/fat/fat_volume.h"
#include "tests/fuzz/fat_fuzz_disk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sorvane::fuzz;
  if (size < 512) return 0;
  FatGeometry g{};
  if (ParseFatBoot(data, FatFuzzDisk::kSectors - FatFuzzDisk::kStart, &g) == 0) {
    if (g.HighestCluster < 2 || g.FirstDataSect >= g.TotalSects || g.BytesPerCluster > 32768) std::abort();
    if (g.FatType != 12 && g.FatType != 16) std::abort();
    if (static_cast<uint64_t>(FatCoverSects(g)) > g.SectsPerFat) std::abort();
  }
  {
    FatFuzzDisk disk(data, size);
    if (pi* p = disk.Partition()) {
      FatInfo info{};
      if (GetFatInfo(p, &info) == 0 &&
          static_cast<uint64_t>(info.UsedClusters) + info.FreeClusters + info.BadClusters != info.TotalClusters) {
        std::abort();
      }
      FatVolume volume(p);
      std::vector<uint8_t> buffer(65536);
      for (const char* path : {"\\A.TXT", "\\DIR\\SUB\\B.TXT", "C:\\DIR\\LONGNAMEX.TXTX"}) {
        std::unique_ptr<FatFile> file;
        if (volume.OpenFileByPath(path, &file) != 0) continue;
        const uint32_t n = file->FileLength() < buffer.size() ? file->FileLength() : 4096;
        const bool whole = volume.Read(*file, buffer.data(), n) == 0;
        uint8_t middle[100];
        if (file->FileSeek(n / 2) == 0 && volume.Read(*file, middle, sizeof middle) == 0 && whole &&
            n / 2 + sizeof middle <= n && std::memcmp(middle, buffer.data() + n / 2, sizeof middle) != 0) {
          std::abort();
        }
      }
      std::vector<uint8_t> again(buffer.size());
      for (uint16_t h : {1, 2, 3, 200, 30719}) {
        std::fill(buffer.begin(), buffer.end(), 0);
        std::fill(again.begin(), again.end(), 0);
        const int first = volume.ReadEaSet(h, buffer.data(), static_cast<uint32_t>(buffer.size()));
        if (volume.ReadEaSet(h, again.data(), static_cast<uint32_t>(again.size())) != first || buffer != again) {
          std::abort();
        }
      }
    }
    if (disk.writes() != 0) std::abort();
  }
  return 0;
}
