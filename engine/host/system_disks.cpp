#include "engine/host/system_disks.h"

#include <dirent.h>

#include <algorithm>
#include <array>

#include "engine/api/records.h"

namespace sorvane::host {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }

bool AllOf(std::string_view text, bool (*test)(char)) {
  return !text.empty() && std::all_of(text.begin(), text.end(), test);
}

// The length of the family prefix when name is a whole disk, else 0.
std::size_t FamilyLength(std::string_view name) {
  // Families whose disks are numbered by letters: sda, sdb ... sdz, sdaa.
  static constexpr std::array<std::string_view, 4> kLettered = {"xvd", "sd", "vd", "hd"};
  for (std::string_view family : kLettered) {
    if (name.starts_with(family) && AllOf(name.substr(family.size()), IsLower)) return family.size();
  }
  if (name.starts_with("mmcblk") && AllOf(name.substr(6), IsDigit)) return 6;
  if (name.starts_with("nvme")) {
    const std::string_view rest = name.substr(4);
    const std::size_t n = rest.find('n');
    if (n != std::string_view::npos && AllOf(rest.substr(0, n), IsDigit) && AllOf(rest.substr(n + 1), IsDigit)) {
      return 4;
    }
  }
  return 0;
}

// One run of digits or of other characters, from the front of text.
std::string_view TakeRun(std::string_view* text) {
  const bool digits = IsDigit(text->front());
  std::size_t end = 1;
  while (end < text->size() && IsDigit((*text)[end]) == digits) ++end;
  const std::string_view run = text->substr(0, end);
  text->remove_prefix(end);
  return run;
}

// Runs compare by length first: numbers by value (leading zeros aside), letters as the kernel counts
// (sdz, sdaa).
int CompareRuns(std::string_view a, std::string_view b) {
  if (IsDigit(a.front()) && IsDigit(b.front())) {
    while (a.size() > 1 && a.front() == '0') a.remove_prefix(1);
    while (b.size() > 1 && b.front() == '0') b.remove_prefix(1);
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b);
}

}  // namespace

bool IsWholeDiskName(std::string_view name) { return FamilyLength(name) != 0; }

bool DiskNameLess(std::string_view a, std::string_view b) {
  // An unknown family is the first character; an empty name has none.
  const std::size_t familyA = std::min(std::max<std::size_t>(FamilyLength(a), 1), a.size());
  const std::size_t familyB = std::min(std::max<std::size_t>(FamilyLength(b), 1), b.size());
  if (const int order = a.substr(0, familyA).compare(b.substr(0, familyB)); order != 0) return order < 0;
  a.remove_prefix(familyA);
  b.remove_prefix(familyB);
  while (!a.empty() && !b.empty()) {
    const std::string_view runA = TakeRun(&a);
    const std::string_view runB = TakeRun(&b);
    if (const int order = CompareRuns(runA, runB); order != 0) return order < 0;
  }
  return a.size() < b.size();
}

std::vector<std::string> ListSystemDisks(const std::string& sysBlockDir) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(sysBlockDir.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      if (IsWholeDiskName(entry->d_name)) names.emplace_back(entry->d_name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return DiskNameLess(a, b); });
  if (names.size() > static_cast<std::size_t>(kMaxDisks)) names.resize(kMaxDisks);
  for (std::string& name : names) name = "/dev/" + name;
  return names;
}

}  // namespace sorvane::host
