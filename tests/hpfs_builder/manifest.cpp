/*
 * Turns a volume listing into text and back, and compares two listings. FormatManifest writes a
 * volume line and then one line per entry, holding the type, the escaped path and key=value
 * fields. ParseManifest reads that text back and sorts the entries by path. ManifestDifferences
 * matches entries by path and writes a line for each missing, differing or unexpected one. Paths
 * are escaped so that each name is a single word with no spaces in it.
 */
#include "tests/hpfs_builder/manifest.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <stdexcept>

namespace sorvane::hpfs_builder {

// Plain byte-wise string order; Find scans every entry, so it does not rely on the sort.
void Manifest::Sort() {
  std::sort(entries.begin(), entries.end(),
            [](const ManifestEntry& a, const ManifestEntry& b) { return a.path < b.path; });
}

const ManifestEntry* Manifest::Find(const std::string& path) const {
  for (const auto& e : entries) {
    if (e.path == path) return &e;
  }
  return nullptr;
}

uint64_t Manifest::Directories() const {
  return std::count_if(entries.begin(), entries.end(), [](const ManifestEntry& e) { return e.type == 'd'; });
}

// Every entry not of type 'd' counts here, so links are counted as files.
uint64_t Manifest::Files() const { return entries.size() - Directories(); }

uint64_t Manifest::FileBytes() const {
  uint64_t bytes = 0;
  for (const auto& e : entries) {
    if (e.type == 'f') bytes += e.size;
  }
  return bytes;
}

std::string EscapePath(const std::string& raw) {
  std::string out;
  for (unsigned char c : raw) {
    // A space, control bytes, '%' and bytes from 0x7F up become %XX: a space gives %20, and 0x82
    // gives %82.
    if (c > 0x20 && c < 0x7F && c != '%') {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

std::string UnescapePath(const std::string& escaped) {
  std::string out;
  for (size_t i = 0; i < escaped.size(); ++i) {
    if (escaped[i] == '%') {
      // Throws when fewer than two characters follow the '%'; a pair that does not start with a
      // hex digit makes std::stoi throw.
      if (i + 2 >= escaped.size()) throw std::runtime_error("bad escape in " + escaped);
      out += static_cast<char>(std::stoi(escaped.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += escaped[i];
    }
  }
  return out;
}

std::string FormatManifest(const Manifest& manifest) {
  std::ostringstream out;
  const auto& v = manifest.volume;
  out << "volume sectors=" << v.sectors << " free=" << v.freeSectors << " dirblks=" << v.bandDirblks
      << " freedirblks=" << v.freeBandDirblks << "\n";
  for (const auto& e : manifest.entries) {
    char mode[16];
    // The mode is written in octal without a leading zero, as 100640, and Number parses it back in
    // base 8.
    std::snprintf(mode, sizeof mode, "%o", e.mode);
    out << e.type << " " << EscapePath(e.path) << " size=" << e.size << " mode=" << mode << " uid=" << e.uid
        << " gid=" << e.gid << " mtime=" << e.mtime;
    // Only files carry sha256 and only links carry target; the parser reads each field only for
    // its own type.
    if (e.type == 'f') out << " sha256=" << e.sha256;
    if (e.type == 'l') out << " target=" << EscapePath(e.target);
    out << "\n";
  }
  return out.str();
}

namespace {

// Each remaining word must hold an '='; only the first '=' splits the word, and a repeated key
// keeps its last value.
std::map<std::string, std::string> Fields(std::istringstream& words, const std::string& line) {
  std::map<std::string, std::string> fields;
  std::string word;
  while (words >> word) {
    size_t eq = word.find('=');
    if (eq == std::string::npos) throw std::runtime_error("bad manifest field in: " + line);
    fields[word.substr(0, eq)] = word.substr(eq + 1);
  }
  return fields;
}

uint64_t Number(const std::map<std::string, std::string>& fields, const std::string& name, const std::string& line,
                int base = 10) {
  auto it = fields.find(name);
  if (it == fields.end()) throw std::runtime_error("no " + name + " in manifest line: " + line);
  // std::stoull throws std::invalid_argument on a value such as "x", which is not a
  // std::runtime_error.
  return std::stoull(it->second, nullptr, base);
}

}  // namespace

Manifest ParseManifest(const std::string& text) {
  Manifest manifest;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "volume") {
      auto f = Fields(words, line);
      // A later volume line replaces an earlier one, and the line may appear anywhere in the text.
      manifest.volume = {Number(f, "sectors", line), Number(f, "free", line), Number(f, "dirblks", line),
                         Number(f, "freedirblks", line)};
      continue;
    }
    // Any other first word must be exactly d, f or l.
    if (kind.size() != 1 || std::string("dfl").find(kind[0]) == std::string::npos) {
      throw std::runtime_error("bad manifest line: " + line);
    }
    ManifestEntry e;
    e.type = kind[0];
    std::string path;
    words >> path;
    e.path = UnescapePath(path);
    auto f = Fields(words, line);
    e.size = Number(f, "size", line);
    e.mode = static_cast<uint32_t>(Number(f, "mode", line, 8));
    e.uid = static_cast<uint32_t>(Number(f, "uid", line));
    e.gid = static_cast<uint32_t>(Number(f, "gid", line));
    // A missing mtime reads as 0; a missing sha256 or target reads as empty through operator[].
    e.mtime = static_cast<int64_t>(std::stoll(f.count("mtime") ? f["mtime"] : "0"));
    if (e.type == 'f') e.sha256 = f["sha256"];
    if (e.type == 'l') e.target = UnescapePath(f["target"]);
    manifest.entries.push_back(e);
  }
  manifest.Sort();
  return manifest;
}

std::string ManifestDifferences(const Manifest& expected, const Manifest& actual, const CompareOptions& options) {
  std::ostringstream out;
  if (options.volume && !(expected.volume == actual.volume)) {
    // A manifest with no entries formats to its volume line alone, which is how the two sets of
    // figures are shown.
    Manifest e{expected.volume, {}}, a{actual.volume, {}};
    out << "volume: expected " << FormatManifest(e) << "        got " << FormatManifest(a);
  }
  std::map<std::string, const ManifestEntry*> got;
  for (const auto& e : actual.entries) got[e.path] = &e;
  for (const auto& want : expected.entries) {
    auto it = got.find(want.path);
    if (it == got.end()) {
      out << "missing: " << EscapePath(want.path) << "\n";
      continue;
    }
    // Copied so that the ignored fields can be overwritten with the expected values before
    // operator== runs.
    ManifestEntry have = *it->second;
    // Erasing each matched path leaves in got only the actual entries that no expected entry
    // named.
    got.erase(it);
    if (!options.times) have.mtime = want.mtime;
    if (!options.directorySizes && want.type == 'd') have.size = want.size;
    if (!(have == want)) {
      Manifest w{{}, {want}}, h{{}, {have}};
      std::string ws = FormatManifest(w), hs = FormatManifest(h);
      // The text after the first newline drops the volume line, leaving the entry line with its
      // own newline.
      out << "differs: expected " << ws.substr(ws.find('\n') + 1) << "          got " << hs.substr(hs.find('\n') + 1);
    }
  }
  // got is a std::map, so unexpected paths come out in path order.
  for (const auto& [path, entry] : got) out << "unexpected: " << EscapePath(path) << "\n";
  return out.str();
}

}  // namespace sorvane::hpfs_builder
