// hpfs_probe: the tool the kernel oracle runs inside the guest, statically linked.
//   hpfs_probe list ROOT       prints the manifest of the mounted volume (statfs figures, then every
//                              entry: lstat, SHA-256 of file contents, link targets)
//   hpfs_probe age ROOT PLAN   carries out an aging plan (aging_plan.h) on the mounted volume
// Every failing call is printed as "@@error ..." and makes the exit status 1.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/hpfs_builder/bytes.h"
#include "tests/hpfs_builder/manifest.h"
#include "tests/kernel_oracle/aging_plan.h"
#include "tests/support/sha256.h"

using sorvane::hpfs_builder::EscapePath;
using sorvane::hpfs_builder::Manifest;
using sorvane::hpfs_builder::ManifestEntry;

namespace {

// Counts every call to Fail; List and Age turn it into the exit status, so one failing call
// anywhere makes the whole run answer 1.
int failures = 0;

// Reads errno, so it must run straight after the failing call, before anything else can change
// errno.
void Fail(const std::string& what, const std::string& path) {
  std::printf("@@error %s %s: %s\n", what.c_str(), EscapePath(path).c_str(), std::strerror(errno));
  ++failures;
}

// Builds manifest paths relative to the mount point: Join("", "DOCS") is "DOCS", and Join("DOCS",
// "a.txt") is "DOCS/a.txt".
std::string Join(const std::string& a, const std::string& b) { return a.empty() ? b : a + "/" + b; }

// Hashes the file in 64 KiB reads; answers "" when the file will not open, and the digest of the
// bytes read so far when a read fails.
std::string Digest(const std::string& file) {
  int fd = open(file.c_str(), O_RDONLY);
  if (fd < 0) {
    Fail("open", file);
    return "";
  }
  Sha256 sha;
  std::vector<uint8_t> buffer(1 << 16);
  ssize_t n;
  while ((n = read(fd, buffer.data(), buffer.size())) > 0) sha.Update(buffer.data(), static_cast<size_t>(n));
  if (n < 0) Fail("read", file);
  close(fd);
  return sha.HexDigest();
}

// Adds one entry for rel, then recurses into it if it is a directory; the root itself is recorded
// as ".", and lstat keeps symlinks from being followed.
void ListTree(const std::string& root, const std::string& rel, Manifest& m) {
  std::string full = rel.empty() ? root : root + "/" + rel;
  struct stat st {};
  if (lstat(full.c_str(), &st) != 0) {
    Fail("lstat", full);
    return;
  }
  ManifestEntry e;
  e.path = rel.empty() ? "." : rel;
  e.size = static_cast<uint64_t>(st.st_size);
  e.mode = st.st_mode;
  e.uid = st.st_uid;
  e.gid = st.st_gid;
  e.mtime = st.st_mtime;
  if (S_ISLNK(st.st_mode)) {
    e.type = 'l';
    // Targets longer than the buffer come back cut to 8192 bytes, since readlink adds no
    // terminator and the length n is used as is.
    std::vector<char> target(8192);
    ssize_t n = readlink(full.c_str(), target.data(), target.size());
    if (n < 0) Fail("readlink", full); else e.target.assign(target.data(), static_cast<size_t>(n));
  } else if (S_ISDIR(st.st_mode)) {
    e.type = 'd';
  } else {
    e.type = 'f';
    e.sha256 = Digest(full);
  }
  m.entries.push_back(e);
  if (e.type != 'd') return;
  DIR* dir = opendir(full.c_str());
  if (dir == nullptr) {
    Fail("opendir", full);
    return;
  }
  std::vector<std::string> names;
  // readdir signals an error only through errno, so errno is cleared first to tell an error from
  // the end of the directory.
  errno = 0;
  while (dirent* d = readdir(dir)) {
    std::string name = d->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  if (errno != 0) Fail("readdir", full);
  closedir(dir);
  // The names are all collected and the directory closed before recursing, so only one directory
  // stream is open at a time.
  for (const auto& name : names) ListTree(root, Join(rel, name), m);
}

int List(const std::string& root) {
  Manifest m;
  struct statfs fs {};
  // The failure is recorded, but listing still goes on, with zeroed volume figures.
  if (statfs(root.c_str(), &fs) != 0) Fail("statfs", root);
  m.volume = {static_cast<uint64_t>(fs.f_blocks), static_cast<uint64_t>(fs.f_bfree),
              static_cast<uint64_t>(fs.f_files), static_cast<uint64_t>(fs.f_ffree)};
  ListTree(root, "", m);
  // Entries come out in traversal order, so they are sorted before printing to give output that
  // can be compared.
  m.Sort();
  std::fputs(FormatManifest(m).c_str(), stdout);
  return failures == 0 ? 0 : 1;
}

// Writes `size` bytes of the pattern at the file's offset `at`, `chunk` bytes a call; answers the
// bytes written, fewer when the volume fills up and `untilFull` allows it.
uint64_t WritePattern(int fd, const std::string& path, uint32_t seed, uint64_t at, uint64_t size, size_t chunk,
                      bool untilFull) {
  std::vector<uint8_t> buffer(chunk);
  uint64_t done = 0;
  while (done < size) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(chunk, size - done));
    sorvane::hpfs_builder::FillPattern(seed, at + done, buffer.data(), n);
    ssize_t w = pwrite(fd, buffer.data(), n, static_cast<off_t>(at + done));
    // On a full volume the chunk drops to 512 bytes and the same offset is tried again, to fill
    // the last free sectors; a second ENOSPC at 512 bytes stops the loop. For example, 65536
    // fails, then 512, 512, … until 512 fails.
    if (w < 0 && errno == ENOSPC && untilFull) {
      if (chunk == 512) break;
      chunk = 512;
      continue;
    }
    // A zero-byte write would never advance done, so it ends the loop as a failure too.
    if (w <= 0) {
      Fail("write", path);
      break;
    }
    done += static_cast<uint64_t>(w);
  }
  return done;
}

int Age(const std::string& root, const std::string& planFile) {
  std::ifstream in(planFile);
  std::stringstream text;
  text << in.rdbuf();
  for (const auto& op : sorvane::kernel_oracle::ParsePlan(text.str())) {
    const auto& a = op.args;
    // The first argument is always a path under root; with no arguments the operation works on the
    // root itself.
    std::string p = a.empty() ? root : root + "/" + a[0];
    if (op.verb == "mkdir") {
      if (mkdir(p.c_str(), 0755) != 0) Fail("mkdir", p);
    } else if (op.verb == "write" || op.verb == "append" || op.verb == "fill") {
      int flags = O_WRONLY | O_CREAT | (op.verb == "write" ? O_TRUNC : 0);
      int fd = open(p.c_str(), flags, 0644);
      if (fd < 0) {
        Fail("open", p);
        continue;
      }
      struct stat st {};
      fstat(fd, &st);
      uint32_t seed = static_cast<uint32_t>(std::stoul(a[1]));
      // write starts from offset 0 of a truncated file; append and fill go on from the current
      // end, so the pattern offsets carry on where earlier data stopped.
      uint64_t at = op.verb == "write" ? 0 : static_cast<uint64_t>(st.st_size);
      if (op.verb == "fill") {
        // A size of 2^63-1 means "until full"; the size printed is the file's final length, which
        // is the start offset plus the bytes written.
        uint64_t got = WritePattern(fd, p, seed, at, ~0ull >> 1, 1 << 16, true);
        std::printf("@@filled %s %llu\n", EscapePath(a[0]).c_str(), static_cast<unsigned long long>(at + got));
      } else {
        size_t chunk = op.verb == "append" ? std::stoul(a[3]) : 1 << 16;
        WritePattern(fd, p, seed, at, std::stoull(a[2]), chunk, false);
      }
      if (close(fd) != 0) Fail("close", p);
    } else if (op.verb == "chmod") {
      // The mode is given in octal, so "644" means 0644.
      if (chmod(p.c_str(), static_cast<mode_t>(std::stoul(a[1], nullptr, 8))) != 0) Fail("chmod", p);
    } else if (op.verb == "chown") {
      if (lchown(p.c_str(), std::stoul(a[1]), std::stoul(a[2])) != 0) Fail("chown", p);
    } else if (op.verb == "symlink") {
      // The first argument is the link's target text, stored as given; only the link's own path is
      // put under root.
      std::string link = root + "/" + a[1];
      if (symlink(a[0].c_str(), link.c_str()) != 0) Fail("symlink", link);
    } else if (op.verb == "unlink") {
      if (unlink(p.c_str()) != 0) Fail("unlink", p);
    } else if (op.verb == "rmdir") {
      if (rmdir(p.c_str()) != 0) Fail("rmdir", p);
    } else if (op.verb == "rename") {
      std::string to = root + "/" + a[1];
      if (rename(p.c_str(), to.c_str()) != 0) Fail("rename", p);
    } else if (op.verb == "sync") {
      sync();
    }
  }
  // Flushes everything once more, so that the kernel has written the aged volume before the guest
  // reports.
  sync();
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Parsing the plan's numbers with stoul or stoull can throw, for example on a non-numeric seed;
  // that is reported in the same "@@error" form.
  try {
    if (args.size() == 2 && args[0] == "list") return List(args[1]);
    if (args.size() == 3 && args[0] == "age") return Age(args[1], args[2]);
  } catch (const std::exception& e) {
    std::printf("@@error %s\n", e.what());
    return 1;
  }
  std::fprintf(stderr, "usage: hpfs_probe list ROOT | age ROOT PLAN\n");
  return 2;
}
