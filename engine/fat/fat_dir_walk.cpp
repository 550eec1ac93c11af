// The check's walk of the directory tree. Each level on the current path keeps its whole directory in
// memory, read in runs of neighbouring clusters. A first pass over a level counts and checks every entry;
// a second pass descends into its subdirectories one after the other. The stack of levels grows as deep as
// the tree goes; a level whose first cluster is already on the path is refused, so a cycle cannot recurse.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/api/result_codes.h"
#include "engine/base/diagnostics.h"
#include "engine/base/heap_block.h"
#include "engine/base/progress.h"
#include "engine/fat/fat_chain.h"
#include "engine/fat/fat_check_errors.h"
#include "engine/fat/fat_check_run.h"
#include "engine/fat/fat_dir_entry.h"
#include "engine/fat/fat_ea_map.h"
#include "engine/fat/fat_io.h"
#include "engine/fat/fat_long_name.h"
#include "engine/fat/fat_table.h"

namespace {

constexpr uint16_t kRootParent = 0xFFFF;
constexpr uint32_t kDirsPerReport = 5;
constexpr uint32_t kFilesPerReport = 450;

struct DirLevel {
  uint16_t FirstCluster = 0;  // 0 for the root
  uint16_t ParentCluster = kRootParent;
  std::vector<uint16_t> Chain;  // empty for the root
  HeapBlock<uint8_t> Bytes;
  uint32_t EndEntry = 0;     // entries before the end mark (or all)
  uint32_t SectorsRead = 0;  // sectors up to the one that holds the end mark
  uint32_t Next = 0;         // next entry of the descending pass
  size_t PathLength = 0;     // length of the path that names this directory
  int Changed = 0;
  LongNameCollector Names;   // the descending pass's long names
  std::vector<bool> NoDescent;  // directory entries the first pass found unusable

  DirEntry Entry(uint32_t i) const { return DirEntry(Bytes.get() + static_cast<size_t>(i) * kDirEntryBytes); }
};

bool IsDotName(const DirEntry& e, const char* name11) { return e.NameIs(name11); }

class DirectoryWalk {
 public:
  explicit DirectoryWalk(FatCheckRun& run) : run_(run), parms_(*run.Parms), stats_(*run.Stats), mode_(run.Mode()) {}

  [[nodiscard]] int Run() {
    if (int rc = scratch_.Allocate(kClusterMapBytes)) return rc;
    if (int rc = onPath_.Allocate(kClusterMapBytes)) return rc;
    std::memset(scratch_.get(), 0, kClusterMapBytes);
    std::memset(onPath_.get(), 0, kClusterMapBytes);
    stats_.DirsToReport = kDirsPerReport;
    stats_.FilesToReport = kFilesPerReport;
    const uint32_t errorsBefore = stats_.Errors.Count;
    path_.assign(1, '\\');  // assigning a literal trips a false -Wrestrict in GCC 12
    int rc = WalkTree();
    ProgressCounts counts{stats_.Dirs, stats_.Files, run_.ProgressTotal};
    (void)ReportProgressCounts(&counts, kProgressLastStep);  // no Cancel offered
    const bool errors = stats_.Errors.Count != errorsBefore || rc != kOk;
    if (!run_.Quiet()) DebugPrint(errors ? "Not OK -- errors found!" : "OK!\n");
    if (rc == kOk && ea_.Exists() && mode_ == 0) rc = ea_.FindOrphaned(&stats_.Errors, run_.Flags);
    parms_.EaMap = nullptr;
    return rc;
  }

 private:
  [[nodiscard]] int WalkTree() {
    auto root = std::make_unique<DirLevel>();
    if (int rc = LoadRoot(*root)) return rc;
    if (int rc = ea_.Load(run_, root->Bytes.get(), root->EndEntry, scratch_.get())) {
      // The walk ends with rc either way.
      if (rc == kEaFileInvalid) (void)AddCheckError(&stats_.Errors, rc, run_.Flags);
      return rc;
    }
    levels_.push_back(std::move(root));
    if (int rc = Scan(*levels_.back(), 0)) return rc;
    while (!levels_.empty()) {
      DirLevel& level = *levels_.back();
      bool pushed = false;
      if (int rc = Descend(level, &pushed)) return rc;
      if (pushed) continue;
      if (mode_ == 2 && level.Changed != 0) {
        if (int rc = WriteBack(level)) return rc;
      }
      if (level.FirstCluster != 0) ClearBit(onPath_.get(), level.FirstCluster);
      levels_.pop_back();
      if (!levels_.empty()) path_.resize(levels_.back()->PathLength);
    }
    return kOk;
  }

  // Where the directory's entries end: the first end mark, and the sectors read up to it.
  void FindEnd(DirLevel& level, uint32_t entries) {
    level.EndEntry = entries;
    for (uint32_t i = 0; i < entries; ++i) {
      if (level.Entry(i).IsEnd()) {
        level.EndEntry = i;
        break;
      }
    }
    const uint32_t perSector = parms_.BytesPerSect / kDirEntryBytes;
    const uint32_t sectors = (entries + perSector - 1) / perSector;
    level.SectorsRead = level.EndEntry < entries ? level.EndEntry / perSector + 1 : sectors;
    level.NoDescent.assign(level.EndEntry, false);
  }

  [[nodiscard]] int LoadRoot(DirLevel& level) {
    const uint32_t sects = parms_.RootDirSects;
    if (int rc = level.Bytes.Allocate(static_cast<uint64_t>(sects) * parms_.BytesPerSect)) return rc;
    if (int rc = FatReadRun(run_.Handle, parms_.BytesPerSect, parms_.FirstRootSect, sects, level.Bytes.get())) {
      return rc;
    }
    const uint32_t areaEntries = sects * (parms_.BytesPerSect / kDirEntryBytes);
    FindEnd(level, parms_.RootEntries < areaEntries ? parms_.RootEntries : areaEntries);
    stats_.DirSectors += level.SectorsRead;
    level.PathLength = 1;
    return kOk;
  }

  // Reads the subdirectory that entry names into level and checks its "." and ".." entries. A directory
  // that cannot be read as one is reported and counts as empty.
  [[nodiscard]] int LoadSubdirectory(DirLevel& level, const DirEntry& entry) {
    // The level's own first cluster: a callback may already have changed the entry that names it.
    if (!CollectChain(parms_, level.FirstCluster, parms_.HighestCluster - 1u, scratch_.get(), &level.Chain)) {
      return ReportEntryError(&stats_.Errors, entry, kSubdirCorrupt, run_.Flags);
    }
    const uint64_t sects = static_cast<uint64_t>(level.Chain.size()) << parms_.ClusterShift;
    if (int rc = level.Bytes.Allocate(sects * parms_.BytesPerSect)) return rc;
    if (int rc = ReadClusters(run_.Handle, parms_, level.Chain, static_cast<uint32_t>(sects), level.Bytes.get())) {
      return rc;
    }
    FindEnd(level, static_cast<uint32_t>(sects * (parms_.BytesPerSect / kDirEntryBytes)));
    // ".." of a directory in the root holds 0.
    const uint16_t parentLink = level.ParentCluster;
    const DirEntry dot = level.Entry(0);
    const DirEntry dotDot = level.Entry(1);
    if (level.EndEntry < 2 || !IsDotName(dot, ".          ") || dot.FirstCluster() != level.FirstCluster ||
        !IsDotName(dotDot, "..         ") || dotDot.FirstCluster() != parentLink) {
      level.EndEntry = 0;
      level.SectorsRead = 1;
      level.NoDescent.clear();
      stats_.DirSectors += 1;
      return ReportEntryError(&stats_.Errors, entry, kSubdirCorrupt, run_.Flags);
    }
    stats_.DirSectors += level.SectorsRead;
    return kOk;
  }

  std::string PathOf(const DirLevel& level, const std::string& name) const {
    std::string p = path_.substr(0, level.PathLength);
    if (p.size() > 1) p += '\\';
    return p + name;
  }

  [[nodiscard]] int CallBack(DirEntry& entry, const std::string& path, int* changed) {
    return (*run_.Callback)(run_.Handle, run_.Parms, path.c_str(), entry, changed);
  }

  [[nodiscard]] int Progress() {
    const bool dirsDue = --stats_.DirsToReport == 0;
    const bool filesDue = --stats_.FilesToReport == 0;
    if (!dirsDue && !filesDue) return kOk;
    uint32_t flags = 0;
    if (dirsDue) {
      stats_.DirsToReport = kDirsPerReport;
      if (mode_ != 2) flags |= kProgressCancelAllowed;
    }
    if (filesDue) {
      stats_.FilesToReport = kFilesPerReport;
      flags |= kProgressChanged;
    }
    ProgressCounts counts{stats_.Dirs, stats_.Files, run_.ProgressTotal};
    return ReportProgressCounts(&counts, flags);
  }

  // The first pass over a level: counts, chains, sizes, handles and long names of its entries.
  [[nodiscard]] int Scan(DirLevel& level, uint32_t from) {
    const int flags = run_.Flags;
    const bool logEntries = (flags & kCheckLogEntries) != 0;
    if ((flags & kCheckLogPaths) != 0) DebugPrint("Path: %s\n", path_.c_str());
    LongNameCollector names;
    for (uint32_t i = from; i < level.EndEntry; ++i) {
      DirEntry e = level.Entry(i);
      if (e.IsDeleted()) continue;
      if (!e.IsLongName() && (e.Attributes() & (kAttrLabel | kAttrDirectory)) == (kAttrLabel | kAttrDirectory)) {
        level.NoDescent[i] = true;
        if (int rc = ReportEntryError(&stats_.Errors, e, kFatVolAndDir, flags)) return rc;
        continue;
      }
      if (e.IsLongName()) {
        ++stats_.LongNameEntries;
        names.Collect(e, logEntries);
        continue;
      }
      if (e.IsLabel()) continue;
      const char* n = reinterpret_cast<const char*>(e.Name11());
      if (logEntries) {
        if (e.IsDirectory()) {
          DebugPrint("  '%.8s.%.3s' <DIR>\n", n, n + 8);
        } else {
          DebugPrint("  '%.8s.%.3s' size: %ld, clust: %u\n", n, n + 8, static_cast<long>(e.Size()),
                     static_cast<unsigned>(e.FirstCluster()));
        }
      }
      const int longName = names.Collecting() ? names.Collect(e, logEntries) : LongNameCollector::kNone;
      if (longName == LongNameCollector::kComplete) ++stats_.FilesWithLongNames;
      if (mode_ == 1) {
        const std::string path = PathOf(level, longName == LongNameCollector::kComplete ? names.Name() : ShortEntryName(e));
        if (int rc = CallBack(e, path, &level.Changed)) return rc;
      }
      names.Reset();
      const bool isDir = e.IsDirectory();
      if (isDir) {
        ++stats_.Dirs;
      } else if (e.IsHidden()) {
        ++stats_.HiddenFiles;
      } else {
        ++stats_.Files;
      }
      if (int rc = Progress()) return rc;
      if (mode_ != 0) continue;
      if (ea_.Exists() && e.EaHandle() != 0) {
        ++(isDir ? stats_.DirsWithEas : stats_.FilesWithEas);
        if (int claim = ea_.Claim(e.EaHandle())) {
          if (int rc = ReportEntryError(&stats_.Errors, e, claim, flags)) return rc;
        }
      }
      uint32_t clusters = 0;
      if (int chain = FollowFatChain(parms_, e.FirstCluster(), &clusters)) {
        if (isDir) level.NoDescent[i] = true;
        if (int rc = ReportEntryError(&stats_.Errors, e, chain, flags)) return rc;
        continue;
      }
      if (isDir) {
        stats_.DirClusters += clusters;
        continue;
      }
      const uint64_t size = e.Size();
      stats_.FileClusters += clusters;
      stats_.FileBytes += size;
      stats_.FileSectors += (size + parms_.BytesPerSect - 1) / parms_.BytesPerSect;
      if (clusters != (size + parms_.BytesPerCluster - 1) / parms_.BytesPerCluster) {
        if (int rc = ReportEntryError(&stats_.Errors, e, kFatSizeMismatch, flags)) return rc;
      }
    }
    return kOk;
  }

  // The second pass over a level, up to its next subdirectory: pushes that and scans it.
  [[nodiscard]] int Descend(DirLevel& level, bool* pushed) {
    *pushed = false;
    while (level.Next < level.EndEntry) {
      const uint32_t i = level.Next++;
      DirEntry e = level.Entry(i);
      int longName = LongNameCollector::kNone;
      if ((!e.IsDeleted() && e.IsLongName()) || level.Names.Collecting()) longName = level.Names.Collect(e, false);
      const bool shortEntry = !e.IsDeleted() && !e.IsLongName();
      const bool subdirectory =
          shortEntry && e.IsDirectory() && !e.IsLabel() && !e.IsDotEntry() && !level.NoDescent[i];
      if (!subdirectory && mode_ != 2) {
        if (shortEntry) level.Names.Reset();
        continue;
      }
      const std::string name =
          longName == LongNameCollector::kComplete ? std::string(level.Names.Name()) : ShortEntryName(e);
      if (shortEntry) level.Names.Reset();
      if (!subdirectory) {
        if (int rc = CallBack(e, PathOf(level, name), &level.Changed)) return rc;
        continue;
      }
      if (TestBit(onPath_.get(), e.FirstCluster())) {
        if (int rc = ReportEntryError(&stats_.Errors, e, kSubdirCorrupt, run_.Flags)) return rc;
        continue;
      }
      auto child = std::make_unique<DirLevel>();
      child->FirstCluster = e.FirstCluster();
      child->ParentCluster = level.FirstCluster;
      path_ = PathOf(level, name);
      child->PathLength = path_.size();
      if (mode_ == 2) {
        if (int rc = CallBack(e, path_, &level.Changed)) return rc;
      }
      const int loaded = LoadSubdirectory(*child, e);
      if (IsDataCluster(child->FirstCluster, parms_.HighestCluster)) SetBit(onPath_.get(), child->FirstCluster);
      levels_.push_back(std::move(child));
      *pushed = true;
      if (loaded != kOk) return loaded;
      return Scan(*levels_.back(), 2);
    }
    return kOk;
  }

  [[nodiscard]] int WriteBack(const DirLevel& level) {
    if (*run_.Sink) {
      const FatDirectorySink& sink = *run_.Sink;
      if (level.FirstCluster == 0) return sink(parms_.FirstRootSect, level.SectorsRead, level.Bytes.get());
      return ForEachClusterRun(parms_, level.Chain, level.SectorsRead, [&](uint32_t first, uint32_t n, uint64_t at) {
        return sink(first, n, level.Bytes.get() + at);
      });
    }
    if (level.FirstCluster == 0) {
      return FatWriteRun(run_.Handle, parms_.BytesPerSect, parms_.FirstRootSect, level.SectorsRead, level.Bytes.get());
    }
    return WriteClusters(run_.Handle, parms_, level.Chain, level.SectorsRead, level.Bytes.get());
  }

  FatCheckRun& run_;
  FatParms& parms_;
  FatCheckStats& stats_;
  const int mode_;
  HeapBlock<uint8_t> scratch_;
  HeapBlock<uint8_t> onPath_;
  EaHandleMap ea_;
  std::vector<std::unique_ptr<DirLevel>> levels_;
  std::string path_;
};

}  // namespace

int WalkFatDirectory(FatCheckRun& run) { return DirectoryWalk(run).Run(); }
