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
pi* FirstOfKind(const EngineSession& engine, uint8_t kind) {
  for (pi* p : engine.all(0)) {
    if (p->FsKind == kind) return p;
  }
  return nullptr;
}
}  // namespace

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
  PutRaw8(disk.image, file + 11, 0x07);
  for (const auto& [name11, handle] : owners) PutRaw16(disk.image, FindRawEntry(disk, layout, name11) + 20, handle);
}

std::string Cp850(const std::string& utf8) {
  iconv_t cd = iconv_open("CP850", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return utf8;
  std::string in = utf8, out(utf8.size() * 2 + 4, '\0');
  char* src = in.data();
  char* dst = out.data();
  size_t inLeft = in.size(), outLeft = out.size();
  iconv(cd, &src, &inLeft, &dst, &outLeft);
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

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
