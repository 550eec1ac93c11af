// One batch of cluster moves. The order of its writes keeps every file whole after each one:
//  1. the old clusters are read and their data written to the new ones, which are free on the disk;
//  2. the new clusters are linked like the old ones (nothing references them yet);
//  3. the references switch to the new clusters: directory entries sector by sector, or the FAT entries of
//     the predecessors, each change a single entry;
//  4. the ".." entries under moved directories follow;
//  5. the old clusters, now referenced by nothing, are freed.
// A crash after step 2 or 3 leaves clusters that nothing references, which a check reclaims.
#include <algorithm>
#include <cstring>

#include "engine/api/result_codes.h"
#include "engine/base/diagnostics.h"
#include "engine/fat/fat_directory_reader.h"
#include "engine/fat/fat_io.h"
#include "engine/fat/fat_table.h"
#include "engine/fat/fat_vacate.h"
#include "engine/fat/fat_vacate_internal.h"

namespace {

[[nodiscard]] int Logged(const char* step, int rc) {
  if (rc != kOk) DebugPrint("%s failed: %d\n", step, rc);
  return rc;
}

const char kDotName[] = ".          ";
const char kDotDotName[] = "..         ";

}  // namespace

int VacateRun::Flush() { return Logged("UpdateFat()", Disk.Flush(Handle, *Parms)); }

int MoveBatch::Init() {
  const FatParms& g = *run_.Parms;
  const uint32_t perMove = g.BytesPerCluster + (kind_ == Kind::StartClusters ? 12u : 4u);
  capacity_ = std::max<uint32_t>(1, VacateBatchBytes() / perMove);
  moves_.reserve(capacity_);
  if (int rc = Logged("kvGetMemory()", data_.Allocate(static_cast<uint64_t>(capacity_) * g.BytesPerCluster))) {
    return rc;
  }
  return Logged("kvGetMemory()", sector_.Allocate(g.BytesPerSect));
}

void MoveBatch::AddStart(uint16_t oldCluster, uint16_t newCluster, uint32_t sector, uint16_t index, bool directory) {
  moves_.push_back({oldCluster, newCluster, sector, index, directory, false});
}

void MoveBatch::AddChain(uint16_t oldCluster, uint16_t newCluster) {
  moves_.push_back({oldCluster, newCluster, 0, 0, false, false});
}

int MoveBatch::BatchIndexOfOld(uint16_t cluster) const {
  // Chain batches take their clusters in ascending order.
  auto at = std::lower_bound(moves_.begin(), moves_.end(), cluster,
                             [](const Move& m, uint16_t c) { return m.Old < c; });
  return at != moves_.end() && at->Old == cluster ? static_cast<int>(at - moves_.begin()) : -1;
}

// Reads the old clusters into the data area, or writes it to the new ones; neighbouring clusters, in batch
// order, go in one request.
int MoveBatch::TransferData(bool write) {
  const FatParms& g = *run_.Parms;
  uint16_t Move::*which = write ? &Move::New : &Move::Old;
  for (size_t j = 0; j < moves_.size();) {
    size_t end = j + 1;
    while (end < moves_.size() && moves_[end].*which == moves_[end - 1].*which + 1) ++end;
    const uint32_t first = FirstSectorOfCluster(g, moves_[j].*which);
    const uint32_t sects = static_cast<uint32_t>(end - j) * g.SectsPerCluster;
    uint8_t* data = data_.get() + j * static_cast<uint64_t>(g.BytesPerCluster);
    // The copies go to clusters that nothing uses: straight to the disk, also while the metadata writes
    // are held for a journal.
    const int rc = write ? Logged("kvFatWrite()", FatWriteRunThrough(run_.Handle, g.BytesPerSect, first, sects, data))
                         : Logged("kvFatRead()", FatReadRun(run_.Handle, g.BytesPerSect, first, sects, data));
    if (rc != kOk) return rc;
    j = end;
  }
  return kOk;
}

// A moved directory's copy names itself in its "." entry; entries that lived in a moved cluster are found
// in its copy from now on.
void MoveBatch::RedirectEntries() {
  const FatParms& g = *run_.Parms;
  for (size_t j = 0; j < moves_.size(); ++j) {
    if (!moves_[j].Directory) continue;
    DirEntry dot(data_.get() + j * static_cast<uint64_t>(g.BytesPerCluster));
    if (dot.NameIs(kDotName)) dot.SetFirstCluster(moves_[j].New);
  }
  for (Move& m : moves_) {
    for (const Move& moved : moves_) {
      const uint32_t from = FirstSectorOfCluster(g, moved.Old);
      if (m.Sector >= from && m.Sector - from < g.SectsPerCluster) {
        m.Sector = FirstSectorOfCluster(g, moved.New) + (m.Sector - from);
        break;
      }
    }
  }
}

int MoveBatch::LinkNew() {
  FatParms& g = *run_.Parms;
  for (Move& m : moves_) {
    uint16_t link = g.Fat[m.Old];
    if (kind_ == Kind::ChainClusters && IsDataCluster(link, g.HighestCluster)) {
      const int k = BatchIndexOfOld(link);
      if (k >= 0) {
        link = moves_[k].New;
        moves_[k].LinkedInBatch = true;
      }
    }
    g.Fat[m.New] = link;
    // Whatever the new cluster links to has it as predecessor now, also across batches.
    if (kind_ == Kind::ChainClusters && IsDataCluster(link, g.HighestCluster)) run_.Pred[link] = m.New;
  }
  return run_.Flush();
}

// Rewrites the first-cluster field of every entry of the batch, one directory sector at a time.
int MoveBatch::SwitchEntries() {
  const FatParms& g = *run_.Parms;
  std::vector<bool> done(moves_.size(), false);
  for (size_t j = 0; j < moves_.size(); ++j) {
    if (done[j]) continue;
    const uint32_t sector = moves_[j].Sector;
    if (int rc = Logged("kvFatRead()", FatReadRun(run_.Handle, g.BytesPerSect, sector, 1, sector_.get()))) return rc;
    for (size_t k = j; k < moves_.size(); ++k) {
      if (done[k] || moves_[k].Sector != sector) continue;
      DirEntry e(sector_.get() + static_cast<uint64_t>(moves_[k].Index) * kDirEntryBytes);
      // The entry must still name the old cluster; anything else means the tree changed under us.
      if (e.FirstCluster() != moves_[k].Old) return Logged("MoveStartClusters()", kInternalError);
      e.SetFirstCluster(moves_[k].New);
      done[k] = true;
    }
    if (int rc = Logged("kvFatWrite()", FatWriteRun(run_.Handle, g.BytesPerSect, sector, 1, sector_.get()))) {
      return rc;
    }
  }
  return kOk;
}

int MoveBatch::SwitchLinks() {
  FatParms& g = *run_.Parms;
  for (const Move& m : moves_) {
    if (m.LinkedInBatch) continue;
    const uint16_t pred = run_.Pred[m.Old];
    if (!IsDataCluster(pred, g.HighestCluster) || g.Fat[pred] != m.Old) {
      return Logged("MoveChainClusters()", kInternalError);
    }
    g.Fat[pred] = m.New;
    run_.Pred[m.New] = pred;
  }
  return run_.Flush();
}

int MoveBatch::FixMovedParents() {
  for (const Move& m : moves_) {
    if (!m.Directory) continue;
    if (int rc = FixDotEntries(run_, m.New)) return Logged("FixChildPointers()", rc);
  }
  return kOk;
}

int MoveBatch::FreeOld() {
  FatParms& g = *run_.Parms;
  for (const Move& m : moves_) {
    g.Fat[m.Old] = kFatFree;
    if (kind_ == Kind::ChainClusters) run_.Pred[m.Old] = 0;
  }
  return run_.Flush();
}

int MoveBatch::Empty() {
  if (moves_.empty()) return kOk;
  int rc = TransferData(false);
  if (rc == kOk && kind_ == Kind::StartClusters) RedirectEntries();
  if (rc == kOk) rc = TransferData(true);
  if (rc == kOk) rc = LinkNew();
  if (rc == kOk) rc = kind_ == Kind::StartClusters ? SwitchEntries() : SwitchLinks();
  if (rc == kOk && kind_ == Kind::StartClusters) rc = FixMovedParents();
  if (rc == kOk) rc = FreeOld();
  moves_.clear();
  return Logged("EmptyBuffer()", rc);
}

int FixDotEntries(VacateRun& run, uint16_t dir) {
  const FatParms& g = *run.Parms;
  DirectoryReader reader(run.Handle, g);
  std::vector<uint16_t> children;
  if (int rc = ForEachDirectoryEntry(reader, dir, [&](DirectoryReader& r, uint32_t i) {
        const DirEntry e = r.Entry(i);
        if (NamesSubdirectory(e) && IsDataCluster(e.FirstCluster(), g.HighestCluster)) {
          children.push_back(e.FirstCluster());
        }
        return 0;
      })) {
    return rc;
  }
  HeapBlock<uint8_t> sector;
  if (int rc = sector.Allocate(g.BytesPerSect)) return rc;
  for (const uint16_t child : children) {
    const uint32_t at = FirstSectorOfCluster(g, child);
    if (int rc = FatReadRun(run.Handle, g.BytesPerSect, at, 1, sector.get())) return rc;
    DirEntry dot(sector.get());
    DirEntry dotDot(sector.get() + kDirEntryBytes);
    bool changed = false;
    if (dot.NameIs(kDotName) && dot.FirstCluster() != child) {
      dot.SetFirstCluster(child);
      changed = true;
    }
    if (dotDot.NameIs(kDotDotName) && dotDot.FirstCluster() != dir) {
      dotDot.SetFirstCluster(dir);
      changed = true;
    }
    if (changed) {
      if (int rc = FatWriteRun(run.Handle, g.BytesPerSect, at, 1, sector.get())) return rc;
    }
  }
  return kOk;
}

uint32_t StraddleModulus(const FatParms& parms, uint32_t c) {
  if (!IsFat12(parms)) return 0;
  const uint32_t at = c * 3 / 2;
  if (at % parms.BytesPerSect != parms.BytesPerSect - 1u) return 0;
  // Even entries keep their low 8 bits in the first sector, odd ones their low 4 bits.
  return (c & 1) == 0 ? 256 : 16;
}
