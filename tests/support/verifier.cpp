/*
 * Reads a FAT volume back through mtools and sfdisk, run as shell commands, and turns their text
 * into a Manifest. ReadManifest lists every entry with mdir, adds attribute letters from mattrib
 * to the same path-keyed map, then copies the whole tree out with mcopy and hashes each file; the
 * map being keyed by path is what keeps the manifest sorted. ManifestDifferences and the Expect*
 * checks compare such manifests and the tools' reports, recording gtest failures and carrying on
 * rather than stopping.
 */
#include "tests/support/verifier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "tests/support/disk_image.h"
#include "tests/support/sha256.h"

namespace {

// LC_ALL=C pins the tools' output to the format the parsers below expect; MTOOLS_SKIP_CHECK=1
// turns off mtools' own consistency checks on the image.
std::string MtoolsCommand(const std::string& command) { return "LC_ALL=C MTOOLS_SKIP_CHECK=1 " + command; }

std::string Trim(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  size_t last = text.find_last_not_of(' ');
  // Only spaces are trimmed; the fixed-width mdir columns are padded with spaces.
  return text.substr(first, last - first + 1);
}

std::string HashOfFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  Sha256 hash;
  char chunk[65536];
  // The gcount test takes in the final partial chunk, whose read fails at end of file; a file that
  // cannot be opened hashes as empty content.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    hash.Update(reinterpret_cast<const uint8_t*>(chunk), static_cast<size_t>(in.gcount()));
  }
  return hash.HexDigest();
}

// Every entry of every directory as mdir -/ -a lists it, with the volume's label and serial number.
void ReadListing(const std::string& target, Manifest* m, std::map<std::string, ManifestEntry>* entries) {
  // Groups: 1 the 8-character base, 2 the 3-character extension, 3 a size or <DIR>, 4 the date, 5
  // the time, 6 whatever follows, where mdir puts a long name.
  static const std::regex entry(R"(^(.{8}) (.{3}) +(<DIR>|\d+) +(\d{4}-\d\d-\d\d) +(\d+:\d\d)(.*)$)");
  std::istringstream lines(RunShell(MtoolsCommand("mdir -/ -a -i " + Quote(target) + " ::/")));
  std::string line, directory;
  while (std::getline(lines, line)) {
    if (line.rfind(" Volume in drive : is ", 0) == 0) {
      // Skips the 22-character prefix matched above; the label keeps its trailing blanks.
      m->label = line.substr(22);
    } else if (line.rfind(" Volume Serial Number is ", 0) == 0) {
      m->serial = line.substr(25);
    } else if (line.rfind("Directory for ::", 0) == 0) {
      directory = line.substr(16);
      // The root becomes empty so that its entries get paths such as "/NAME" rather than "//NAME".
      if (directory == "/") directory.clear();
    } else {
      std::smatch match;
      if (!std::regex_match(line, match, entry)) continue;
      std::string base = Trim(match[1]), ext = Trim(match[2]);
      // The dot entries of subdirectories would otherwise appear as children of every directory.
      if (base == "." || base == "..") continue;
      std::string rest = match[6];
      // A long name follows the time after two spaces; without one the name is base and extension,
      // the dot left out when there is no extension.
      std::string name = rest.size() > 2 && rest.rfind("  ", 0) == 0 ? rest.substr(2)
                                                                      : base + (ext.empty() ? "" : "." + ext);
      ManifestEntry e;
      e.path = directory + "/" + name;
      e.directory = match[3] == "<DIR>";
      e.size = e.directory ? 0 : std::stoull(match[3]);
      e.shortName = match[1].str() + " " + match[2].str();
      e.stamp = match[4].str() + " " + match[5].str();
      (*entries)[e.path] = e;
    }
  }
}

// Attribute letters of every entry, by path, as mattrib -/ lists them.
void ReadAttributes(const std::string& target, std::map<std::string, ManifestEntry>* entries) {
  std::istringstream lines(RunShell(MtoolsCommand("mattrib -/ -i " + Quote(target) + " ::/")));
  std::string line;
  while (std::getline(lines, line)) {
    size_t at = line.find("::/");
    if (at == std::string::npos) continue;
    // Skips the "::" so the path starts with "/" and matches the keys ReadListing made.
    std::string path = line.substr(at + 2);
    std::string letters;
    for (size_t i = 0; i < at; ++i) {
      // The attribute letters are whatever non-blank characters precede the path.
      if (line[i] != ' ') letters += line[i];
    }
    auto found = entries->find(path);
    if (found != entries->end()) {
      found->second.attributes = letters;
    } else if (path != "/") {
      ADD_FAILURE() << "mattrib lists " << path << " which mdir does not";
    }
  }
}

}  // namespace

Manifest ReadManifest(const std::string& image, uint64_t start) {
  Manifest m;
  const std::string target = MtoolsImage(image, start);
  std::map<std::string, ManifestEntry> entries;
  ReadListing(target, &m, &entries);
  ReadAttributes(target, &entries);

  // Contents: the whole tree copied out in one run, hashed file by file.
  TempDir out;
  bool anyFile = std::any_of(entries.begin(), entries.end(), [](const auto& e) { return !e.second.directory; });
  // mcopy is run only when there is a file to copy; a tree of only directories needs no contents.
  if (anyFile) RunShell(MtoolsCommand("mcopy -s -n -m -i " + Quote(target) + " ::/ " + Quote(out.path() + "/")));
  for (auto& [path, e] : entries) {
    if (e.directory) continue;
    // Paths begin with "/", so they append directly to the copy's root.
    std::string local = out.path() + path;
    if (!std::filesystem::is_regular_file(local)) {
      ADD_FAILURE() << "mcopy did not copy out " << path;
      continue;
    }
    // A size mismatch is recorded but the file is still hashed, so the manifest stays complete.
    if (std::filesystem::file_size(local) != e.size) {
      ADD_FAILURE() << path << ": mcopy copied " << std::filesystem::file_size(local) << " bytes, mdir lists "
                    << e.size;
    }
    e.sha256 = HashOfFile(local);
  }
  // Iterating the map gives the entries in path order.
  for (auto& [path, e] : entries) m.entries.push_back(std::move(e));
  return m;
}

std::string ManifestDifferences(const Manifest& before, const Manifest& after) {
  std::ostringstream out;
  if (before.label != after.label) out << "volume label '" << before.label << "' became '" << after.label << "'\n";
  if (before.serial != after.serial) out << "serial " << before.serial << " became " << after.serial << "\n";
  // Indexes both sides by path so entries are matched by path, not by their position.
  std::map<std::string, const ManifestEntry*> old, now;
  for (const ManifestEntry& e : before.entries) old[e.path] = &e;
  for (const ManifestEntry& e : after.entries) now[e.path] = &e;
  for (const auto& [path, e] : old) {
    auto found = now.find(path);
    if (found == now.end()) {
      out << "missing: " << path << (e->directory ? "/" : "") << "\n";
      continue;
    }
    const ManifestEntry& a = *found->second;
    // The path is captured by an init-capture because C++17 lambdas cannot capture a structured
    // binding directly.
    auto field = [&, &path = path](const char* name, const std::string& was, const std::string& is) {
      if (was != is) out << path << ": " << name << " '" << was << "' became '" << is << "'\n";
    };
    field("kind", e->directory ? "directory" : "file", a.directory ? "directory" : "file");
    field("size", std::to_string(e->size), std::to_string(a.size));
    field("attributes", e->attributes, a.attributes);
    field("short name", e->shortName, a.shortName);
    field("date", e->stamp, a.stamp);
    field("content", e->sha256, a.sha256);
  }
  for (const auto& [path, e] : now) {
    // Paths that exist only afterwards are reported after every old path has been compared.
    if (old.count(path) == 0) out << "new: " << path << (e->directory ? "/" : "") << "\n";
  }
  return out.str();
}

size_t CountFiles(const Manifest& m) {
  return static_cast<size_t>(
      std::count_if(m.entries.begin(), m.entries.end(), [](const ManifestEntry& e) { return !e.directory; }));
}

FsckReport FsckFat(const std::string& image, uint32_t start, uint32_t count) {
  TempDir scratch;
  return FsckOfDisk(FatDisk{image, start, count}, scratch.File("partition.img"));
}

std::string SfdiskTable(const std::string& image) {
  std::string text = RunShell("sfdisk --dump " + Quote(image));
  // Searching resumes at the replacement, so every occurrence of the path in the dump is
  // rewritten.
  for (size_t at = text.find(image); at != std::string::npos; at = text.find(image, at)) {
    text.replace(at, image.size(), "IMAGE");
  }
  return text;
}

void ExpectTableVerifies(const std::string& image) {
  // sfdisk answers 0 either way, so success is judged from its merged output and error text.
  const std::string report = RunShell("sfdisk -V " + Quote(image) + " 2>&1");
  EXPECT_NE(report.find("No errors detected."), std::string::npos) << "sfdisk -V:\n" << report;
}

void ExpectVolumeIntact(const std::string& image, uint32_t start, uint32_t count, const Manifest& before) {
  // Both checks always run, so one test run reports a broken file system and changed files
  // together.
  FsckReport fsck = FsckFat(image, start, count);
  EXPECT_EQ(fsck.status, 0) << "fsck.fat -n on the partition at " << start << ":\n" << fsck.output;
  std::string differences = ManifestDifferences(before, ReadManifest(image, start));
  EXPECT_TRUE(differences.empty()) << "the volume at " << start << " changed:\n" << differences;
}
