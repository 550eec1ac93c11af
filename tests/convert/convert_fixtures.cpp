/*
 * Helpers for the conversion tests: they run the engine's conversion or its HPFS check on an image
 * through a fresh EngineSession, build FAT volumes of set shapes with mtools, write "EA DATA. SF"
 * sets and their handles, and compare a FAT listing with the kernel's listing of the result. The
 * scripted user is shared between sessions, so each run resets it before opening its engine. A
 * conversion and the later check open separate engines on the same image file, so the check reads
 * only what reached the image.
 */
#include "tests/convert/convert_fixtures.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <set>
#include <sstream>

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "engine/hpfs/hpfs_check.h"
#include "tests/support/disk_image.h"
#include "tests/support/engine_session.h"
#include "tests/support/raw_fat.h"
#include "tests/support/scripted_ui.h"

namespace {
// Reads a little-endian 32-bit value; the top byte is cast before its shift so a byte of 0x80 or
// more shifts as unsigned rather than into an int's sign bit. The caller must supply at+4 bytes.
uint32_t Le32At(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// Walks engine.all(0) in its order and returns the first partition whose FsKind matches; nullptr
// when none does.
pi* FirstOfKind(const EngineSession& engine, uint8_t kind) {
  for (pi* p : engine.all(0)) {
    if (p->FsKind == kind) return p;
  }
  return nullptr;
}
}  // namespace

// ResetUi comes before cancelAt is set so answers scripted by an earlier test do not carry over. A
// failed open answers the engine's own code, a session with no FAT partition answers -1, and the
// log is filled whatever enConvert answers.
int ConvertOnImage(const std::string& image, uint64_t cancelAt, std::string* log) {
  ResetUi();
  TheUi().cancelAtProgressCall = cancelAt;
  EngineSession engine({image});
  if (engine.openCode() != kOk) return engine.openCode();
  pi* p = FirstOfKind(engine, kKindFat);
  if (p == nullptr) return -1;
  DiagnosticCapture capture;
  ConvertOptions options{7, 2};
  const int rc = enConvert(p, &options);
  if (log != nullptr) *log = capture.text();
  return rc;
}

// The recorder spans the whole conversion; a failed conversion marks the test failed but still
// hands back whatever writes landed.
std::vector<RecordedWrite> RecordedConversion(const std::string& image) {
  WriteRecorder recorder;
  EXPECT_EQ(ConvertOnImage(image), kOk);
  return recorder.landed();
}

// Answers the index of the first write at kvSect whose bytes begin with kKvSignature and then 1,
// or writes.size() when there is none. With a kind-5 write and then a kind-1 write, both at
// kvSect, it answers 1.
size_t FirstKvSectorWrite(const std::vector<RecordedWrite>& writes, uint64_t kvSect) {
  size_t open = 0;
  while (open < writes.size() && !(writes[open].first == kvSect && Le32At(writes[open].bytes, 0) == kKvSignature &&
                                   Le32At(writes[open].bytes, 4) == 1)) {
    ++open;
  }
  return open;
}

// The 30 files in DIR hold 0, 100, ... 2,900 bytes, so FILE0 is empty like ZERO.TXT.
BuiltVolume SmallConversionVolume(const TempDir& dir, const std::string& name, const ConversionShape& shape) {
  BuiltVolume v;
  v.disk = MakeFatDisk(dir.File(name), shape.cylinders, shape.fatBits, shape.type, "SAFETY", shape.mkfs);
  MtoolsScript s(v.disk, dir);
  s.Put("::/README.TXT", PatternContent("readme", 700));
  s.Put("::/A long file name.text", PatternContent("long", 4000));
  s.Command("mmd", "::/DIR");
  for (int i = 0; i < 30; ++i) s.Put("::/DIR/FILE" + std::to_string(i) + ".BIN", PatternContent("f" + std::to_string(i), 100 * i));
  s.Put("::/ZERO.TXT", "");
  s.Run();
  return v;
}

// With -s 1 each cluster is 512 bytes, so each GONE file spans 150 clusters between KEEP files;
// deleting them leaves those gaps. Three scripts run in turn because the filler's size depends on
// the free space measured after the first script has run.
BuiltVolume FragmentedVolume(const TempDir& dir, const std::string& name) {
  BuiltVolume v;
  v.disk = MakeFatDisk(dir.File(name), 12, 16, 0x06, "SAFETY", "-s 1 -f 2");
  const RawFatLayout l = ReadRawLayout(v.disk);
  MtoolsScript s(v.disk, dir);
  s.Command("mmd", "::/KEEP");
  for (int i = 0; i < 70; ++i) {
    s.Put("::/KEEP/K" + std::to_string(i) + ".BIN", PatternContent("k" + std::to_string(i), 512 * 2 + 17 * i));
    s.Put("::/GONE" + std::to_string(i) + ".BIN", PatternContent("g", 512 * 150));
  }
  s.Run();
  MtoolsScript top(v.disk, dir);
  const uint64_t free = ListVolume(v.disk).freeBytes;
  // The filler leaves 81 clusters free, which TOP's directory and its 79-cluster tail file then
  // take from.
  top.Put("::/FILLER.BIN", PatternContent("filler", free - 512 * 81));
  top.Command("mmd", "::/TOP");
  top.Put("::/TOP/Tail file with a long name.dat", PatternContent("tail", 512 * 79 - 100));
  top.Run();
  MtoolsScript gaps(v.disk, dir);
  for (int i = 0; i < 70; ++i) gaps.Command("mdel", "::/GONE" + std::to_string(i) + ".BIN");
  gaps.Run();
  // Cluster numbers start at 2, so l.clusters + 1 is the last cluster and l.clusters the one below
  // it.
  EXPECT_EQ(GetRawFat(v.disk, l, l.clusters + 1), 0u) << "the last cluster is free";
  EXPECT_NE(GetRawFat(v.disk, l, l.clusters), 0u) << "the one below it holds data";
  return v;
}

BuiltVolume TopFullVolume(const TempDir& dir, const std::string& name) {
  BuiltVolume v;
  v.disk = MakeFatDiskFilledToItsEnd(dir.File(name), 13, "TOPFULL");
  MtoolsScript s(v.disk, dir);
  s.Put("::/README.TXT", PatternContent("readme", 700));
  s.Command("mmd", "::/TOP");
  for (int i = 0; i < 8; ++i) s.Put("::/TOP/FILE" + std::to_string(i) + ".BIN", PatternContent("t" + std::to_string(i), 900 * i));
  s.Run();
  PutFileInLastCluster(v.disk, "::/TOP/Tail file with a long name.dat", PatternContent("tail", 300), dir);
  const RawFatLayout l = ReadRawLayout(v.disk);
  EXPECT_EQ(GetRawFat(v.disk, l, l.clusters), 0u) << "the cluster below the last one is free";
  return v;
}

// A local stats record stands in when the caller passes none, so CheckHpfsVolume always gets
// somewhere to count.
int CheckConvertedVolume(const std::string& image, HpfsCheckStats* stats) {
  ResetUi();
  EngineSession engine({image});
  if (engine.openCode() != kOk) return engine.openCode();
  pi* p = FirstOfKind(engine, kKindHpfs);
  if (p == nullptr) return -1;
  HpfsVolumeState volume;
  HpfsCheckStats local{};
  return CheckHpfsVolume(p, &volume, stats != nullptr ? stats : &local);
}

// Each entry is flags, name length, value length as two little-endian bytes, the name, a zero, and
// the value. {"UID", {1, 2}} becomes 00 03 02 00 'U' 'I' 'D' 00 01 02.
std::vector<uint8_t> EaList(const std::vector<EaSpec>& attributes) {
  std::vector<uint8_t> list;
  for (const EaSpec& a : attributes) {
    list.push_back(a.flags);
    list.push_back(static_cast<uint8_t>(a.name.size()));
    list.push_back(static_cast<uint8_t>(a.value.size()));
    list.push_back(static_cast<uint8_t>(a.value.size() >> 8));
    list.insert(list.end(), a.name.begin(), a.name.end());
    list.push_back(0);
    list.insert(list.end(), a.value.begin(), a.value.end());
  }
  return list;
}

std::vector<uint8_t> Le16Value(uint16_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }

void AttachEas(const FatDisk& disk, const std::map<std::string, uint16_t>& owners, const std::vector<EaRecordPlan>& sets) {
  const RawFatLayout layout = ReadRawLayout(disk);
  InstallEaDataSf(disk, BuildEaDataSf(layout.bytesPerCluster, sets));
  const uint64_t file = FindRawEntry(disk, layout, "EA DATA  SF");
  // Offset 11 of a FAT directory entry is its attribute byte; 0x07 sets read-only, hidden and
  // system.
  PutRaw8(disk.image, file + 11, 0x07);
  // Each owner's handle goes into bytes 20 and 21 of its directory entry.
  for (const auto& [name11, handle] : owners) PutRaw16(disk.image, FindRawEntry(disk, layout, name11) + 20, handle);
}

std::string Cp850(const std::string& utf8) {
  iconv_t cd = iconv_open("CP850", "UTF-8");
  // When iconv has no CP850 converter, the UTF-8 text comes back unchanged.
  if (cd == reinterpret_cast<iconv_t>(-1)) return utf8;
  std::string in = utf8, out(utf8.size() * 2 + 4, '\0');
  char* src = in.data();
  char* dst = out.data();
  size_t inLeft = in.size(), outLeft = out.size();
  iconv(cd, &src, &inLeft, &dst, &outLeft);
  iconv_close(cd);
  // The buffer is cut to the bytes iconv actually wrote.
  out.resize(out.size() - outLeft);
  return out;
}

// Kernel entries are indexed by path, leaving out "."; each FAT path, with its leading slash
// dropped and converted to CP850 unless an override names the path, is looked up there. Size and
// hash are compared only for files, mode only when the override's is non-zero, and owner whenever
// an override exists, so its defaults demand 0:0. Kernel paths no FAT entry reached are reported
// as unexpected.
std::string ConvertedDifferences(const Manifest& fat, const sorvane::hpfs_builder::Manifest& kernel,
                                 const std::map<std::string, KernelOverride>& overrides) {
  std::ostringstream out;
  std::map<std::string, const sorvane::hpfs_builder::ManifestEntry*> listed;
  for (const auto& e : kernel.entries) {
    if (e.path != ".") listed[e.path] = &e;
  }
  std::set<std::string> seen;
  for (const ManifestEntry& f : fat.entries) {
    const auto o = overrides.find(f.path);
    const std::string path = o != overrides.end() && !o->second.path.empty()
                                 ? o->second.path
                                 : Cp850(f.path.substr(f.path.front() == '/' ? 1 : 0));
    seen.insert(path);
    auto found = listed.find(path);
    if (found == listed.end()) {
      out << "missing: " << f.path << "\n";
      continue;
    }
    const auto& k = *found->second;
    const char type = o != overrides.end() && o->second.type != 0 ? o->second.type : (f.directory ? 'd' : 'f');
    if (k.type != type) out << f.path << ": type " << k.type << ", expected " << type << "\n";
    if (type == 'f' && k.size != f.size) out << f.path << ": size " << k.size << ", expected " << f.size << "\n";
    if (type == 'f' && k.sha256 != f.sha256) out << f.path << ": content differs\n";
    if (o != overrides.end()) {
      if (o->second.mode != 0 && k.mode != o->second.mode) {
        out << f.path << ": mode " << std::oct << k.mode << ", expected " << o->second.mode << std::dec << "\n";
      }
      if (k.uid != o->second.uid || k.gid != o->second.gid) {
        out << f.path << ": owner " << k.uid << ":" << k.gid << ", expected " << o->second.uid << ":" << o->second.gid
            << "\n";
      }
      if (type == 'l' && k.target != o->second.target) out << f.path << ": target " << k.target << "\n";
    }
  }
  for (const auto& [path, e] : listed) {
    if (seen.count(path) == 0) out << "unexpected: " << sorvane::hpfs_builder::EscapePath(path) << "\n";
  }
  return out.str();
}
