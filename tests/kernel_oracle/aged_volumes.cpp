/*
 * Builds each aging recipe's volume with the builder, has one kernel boot age and check all of
 * them, and keeps the images and listings in a cache directory marked by a stamp that holds a key
 * of this program and the guest's initramfs. MakeAgedVolumes first compares the stamp with the key
 * and returns at once on a match. Otherwise it empties the directory, builds every image, runs the
 * kernel, and replays each plan on an AgingModel to compare with the kernel's listing. The stamp
 * is written only when nothing went wrong, so a failed run is redone next time. CopyAgedVolume
 * reads back the .place and .manifest files that MakeAgedVolumes wrote.
 */
#include "tests/kernel_oracle/aged_volumes.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/hpfs_builder/disk.h"
#include "tests/kernel_oracle/aging_model.h"
#include "tests/kernel_oracle/kernel_oracle.h"
#include "tests/support/disk_image.h"

namespace sorvane::kernel_oracle {

namespace {

using namespace hpfs_builder;

// One volume to age: the builder's design, the sector where the volume begins in the image,
// whether a partition table goes in front of it, and the plan the guest carries out.
struct Recipe {
  std::string name;
  VolumeDesign design;
  uint32_t start = 63;
  bool mbr = true;
  std::vector<AgingOp> plan;
};

std::string CacheDir() { return SORVANE_AGED_HPFS_DIR; }

// Four digits with leading zeros, e.g. 7 gives "0007" and 1199 gives "1199", so every name made
// here has the same width.
std::string Number(int i) {
  char text[8];
  std::snprintf(text, sizeof text, "%04d", i);
  return text;
}

// Free space cut into single holes, then files appended into them 512 bytes at a time.
Recipe Fragments() {
  // The volume begins at sector 63, behind a partition table.
  Recipe r{"aged-fragments", {}, 63, true, {}};
  r.design.sectors = 32768;
  r.design.root = Dir("", {File("nine.dat", 9 * 1024, 1, 9), File("notes.txt", 700, 2), Dir("churn")});
  auto op = [&](std::string verb, std::vector<std::string> args) { r.plan.push_back({std::move(verb), std::move(args)}); };
  // 1200 files of 512 bytes each, seeds 100 to 1299.
  for (int i = 0; i < 1200; ++i) op("write", {"churn/s" + Number(i), std::to_string(100 + i), "512"});
  // Fills the rest of the volume, so that the holes the next step frees are the only free space.
  op("fill", {"filler", "9"});
  // Unlinking every second file frees holes that alternate with the files still there.
  for (int i = 0; i < 1200; i += 2) op("unlink", {"churn/s" + Number(i)});
  op("sync", {});
  for (int i = 0; i < 520; ++i) {
    // Each round adds 1024 bytes to frag.dat in 512-byte chunks (520 rounds give 532480 bytes),
    // and every tenth round adds 512 bytes to nine.dat, so both grow piece by piece into the
    // holes.
    op("append", {"frag.dat", "10", "1024", "512"});
    if (i % 10 == 0) op("append", {"nine.dat", "11", "512", "512"});
  }
  // Freeing the filler gives the last writes room again.
  op("unlink", {"filler"});
  op("write", {"after.dat", "12", "40000"});
  op("append", {"notes.txt", "13", "3000", "100"});
  return r;
}

// Directories grown to three levels of blocks and thinned out, attributes, links and renames.
Recipe Directories() {
  // This volume begins at sector 0 with no partition table.
  Recipe r{"aged-directories", {}, 0, false, {}};
  r.design.sectors = 40960;
  Node ea = File("with attributes", 100, 20);
  ea.eas = {UidEa(500), GidEa(50), ModeEa(0100640)};
  r.design.root = Dir("", {Dir("keep", {File("a", 10, 21), File("b", 5000, 22), ea}), File("top.txt", 1234, 23)});
  auto op = [&](std::string verb, std::vector<std::string> args) { r.plan.push_back({std::move(verb), std::move(args)}); };
  op("mkdir", {"names"});
  op("mkdir", {"moved"});
  std::string stem(90, 'n');
  // Names of 94 characters, so that 420 entries fill many directory blocks; sizes run over 0, 300,
  // … 1800 bytes by i % 7, so i = 0 is empty.
  for (int i = 0; i < 420; ++i) op("write", {"names/" + stem + Number(i), std::to_string(200 + i), std::to_string(i % 7 * 300)});
  // Unlinks every third entry, then renames, chmods and chowns spread-out others.
  for (int i = 0; i < 420; i += 3) op("unlink", {"names/" + stem + Number(i)});
  for (int i = 1; i < 420; i += 9) op("rename", {"names/" + stem + Number(i), "moved/m" + Number(i)});
  for (int i = 2; i < 420; i += 6) op("chmod", {"names/" + stem + Number(i), i % 4 == 0 ? "600" : "755"});
  for (int i = 5; i < 420; i += 12) op("chown", {"names/" + stem + Number(i), std::to_string(1000 + i), "100"});
  op("chmod", {"keep", "700"});
  op("chown", {"keep", "1000", "1000"});
  op("chmod", {"keep/with attributes", "444"});
  op("chown", {"keep/a", "0", "0"});
  // Depth 0 makes "deep" itself and depth 11 makes "deep/level0/…/level10", each holding a file of
  // depth * 1000 bytes.
  for (int depth = 0; depth < 12; ++depth) {
    std::string dir = "deep";
    for (int d = 0; d < depth; ++d) dir += "/level" + std::to_string(d);
    op("mkdir", {dir});
    op("write", {dir + "/file", std::to_string(300 + depth), std::to_string(depth * 1000)});
  }
  op("symlink", {"keep/a", "short link"});
  op("symlink", {std::string(600, 'x') + "/far", "long link"});
  op("symlink", {std::string(2000, 'y') + "/further", "longer link"});
  // Moves the whole subtree under level1 into another directory.
  op("rename", {"deep/level0/level1", "moved/level1"});
  op("unlink", {"keep/b"});
  op("mkdir", {"empty"});
  op("mkdir", {"gone"});
  op("rmdir", {"gone"});
  return r;
}

std::vector<Recipe> Recipes() { return {Fragments(), Directories()}; }

// A missing file reads as an empty text; the stamp and .place checks depend on that.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// What the cached volumes were made by: this program and the guest's initramfs.
std::string BuildKey() {
  // A rebuilt program or guest changes the key, and the volumes are then made again.
  return FileDigest("/proc/self/exe") + " " + FileDigest(std::string(SORVANE_KERNEL_ORACLE_DIR) + "/initramfs.cpio.gz");
}

}  // namespace

std::vector<std::string> AgedVolumeNames() {
  std::vector<std::string> names;
  for (const auto& r : Recipes()) names.push_back(r.name);
  return names;
}

std::string MakeAgedVolumes() {
  std::string dir = CacheDir(), key = BuildKey();
  if (ReadFile(dir + "/stamp") == key) return "";
  // Removes everything, the old stamp included, before any new image is made.
  RunShell("rm -rf " + Quote(dir) + " && mkdir -p " + Quote(dir));
  std::vector<Recipe> recipes = Recipes();
  std::vector<BuiltVolume> built;
  std::vector<VolumeJob> jobs;
  for (const Recipe& r : recipes) {
    std::string image = dir + "/" + r.name + ".img";
    built.push_back(BuildDisk(r.design, image, r.start, r.mbr));
    jobs.push_back({r.name, image, r.start, r.design.sectors, FormatPlan(r.plan)});
  }
  // One boot serves every volume; RunKernel answers results in the order of the jobs, so index i
  // lines up with recipes and built.
  std::vector<VolumeResult> results = RunKernel(jobs);
  std::ostringstream problems;
  for (size_t i = 0; i < recipes.size(); ++i) {
    const VolumeResult& res = results[i];
    // A volume the kernel failed on adds its description and gets no cached files.
    if (!res.ok()) {
      problems << res.Describe();
      continue;
    }
    AgingModel model(recipes[i].design, built[i].manifest);
    model.Apply(recipes[i].plan, res.filled);
    // Times, directory sizes and volume figures are left out because the model doesn't know them;
    // the size is checked separately below.
    std::string d = ManifestDifferences(model.Expected(), res.manifest, {.times = false, .directorySizes = false, .volume = false});
    if (!d.empty()) problems << recipes[i].name << " after aging differs from the plan:\n" << d;
    if (res.manifest.volume.sectors != recipes[i].design.sectors) problems << recipes[i].name << ": statfs size\n";
    // The listing and the "start sectors" line that CopyAgedVolume reads back.
    std::ofstream(dir + "/" + recipes[i].name + ".manifest") << FormatManifest(res.manifest);
    std::ofstream(dir + "/" + recipes[i].name + ".place") << recipes[i].start << " " << recipes[i].design.sectors << "\n";
  }
  // No stamp after any problem, so the next run builds everything again.
  if (problems.str().empty()) std::ofstream(dir + "/stamp") << key;
  return problems.str();
}

AgedVolume CopyAgedVolume(const std::string& name, const std::string& dir) {
  std::string from = CacheDir() + "/" + name;
  std::string place = ReadFile(from + ".place");
  // Needs both the .place file and the stamp, so a run that ended with problems counts as not run.
  if (place.empty() || ReadFile(CacheDir() + "/stamp").empty()) {
    throw std::runtime_error("no aged volume " + name + ": the hpfs_aged fixture has not run");
  }
  AgedVolume v;
  v.name = name;
  v.image = dir + "/" + name + ".img";
  std::istringstream(place) >> v.start >> v.sectors;
  v.kernelManifest = ParseManifest(ReadFile(from + ".manifest"));
  // Sparse copy, so that the test may change its own image without touching the cache.
  RunShell("cp --sparse=always " + Quote(from + ".img") + " " + Quote(v.image));
  return v;
}

}  // namespace sorvane::kernel_oracle
