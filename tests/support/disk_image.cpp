/*
 * Helpers that build and inspect disk images for tests: temporary directories, shell commands with
 * quoting, raw byte reads and writes, a sparse-aware digest and copy, and wrappers that drive
 * fdisk, sfdisk, mkfs.fat and mtools. Partition starts are in 512-byte sectors; mtools and
 * mkfs.fat get them turned into byte offsets or 1 KiB blocks here. Failures mostly become gtest
 * expectations or assertions rather than return codes.
 */
#include "tests/support/disk_image.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/sha256.h"

TempDir::TempDir() {
  // mkdtemp replaces the six X characters in place, so the pattern must be a writable array.
  char pattern[] = "/tmp/sorvane-test-XXXXXX";
  char* made = mkdtemp(pattern);
  if (made == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = made;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Errors are ignored so a destructor never throws.
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    // Each single quote closes the quoted run, adds an escaped quote and reopens it: it's becomes
    // 'it'\''s'.
    if (c == '\'') out += "'\\''"; else out += c;
  }
  return out + "'";
}

std::string RunShell(const std::string& command, int* status) {
  std::string output;
  // Standard error is folded into the returned output.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("popen failed");
  std::array<char, 4096> chunk;
  size_t n;
  while ((n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) output.append(chunk.data(), n);
  int raw = pclose(pipe);
  // A process ended by a signal reports -1.
  int code = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  // Without a status pointer a nonzero exit becomes a test failure; with one, the caller judges
  // it.
  if (status != nullptr) {
    *status = code;
  } else {
    EXPECT_EQ(code, 0) << "command failed: " << command << "\n" << output;
  }
  return output;
}

void MakeSparseImage(const std::string& path, uint64_t bytes) {
  int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  // ftruncate extends without writing, so the image occupies no blocks until written.
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(bytes)), 0);
  close(fd);
}

uint64_t FileSize(const std::string& path) {
  struct stat st {};
  // A missing file reads as size 0, which CopyBytes treats as a fresh target.
  if (stat(path.c_str(), &st) != 0) return 0;
  return static_cast<uint64_t>(st.st_size);
}

std::vector<uint8_t> ReadBytes(const std::string& path, uint64_t offset, uint64_t count) {
  // The buffer starts zeroed, so a failed or short read returns zeros after recording the failure.
  std::vector<uint8_t> bytes(count);
  int fd = open(path.c_str(), O_RDONLY);
  EXPECT_GE(fd, 0);
  ssize_t got = pread(fd, bytes.data(), count, static_cast<off_t>(offset));
  EXPECT_EQ(got, static_cast<ssize_t>(count));
  close(fd);
  return bytes;
}

void WriteBytes(const std::string& path, uint64_t offset, const std::vector<uint8_t>& bytes) {
  int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)), static_cast<ssize_t>(bytes.size()));
  close(fd);
}

namespace {

// Two 64-bit lanes over 8-byte words; enough to tell images apart, and fast also in unoptimised builds.
struct ContentHash {
  // Both lanes mix every word, one with xor then multiply, the other with add then multiply, each
  // followed by a shift-xor.
  uint64_t a = 0x9E3779B97F4A7C15ull, b = 0xC2B2AE3D27D4EB4Full;
  void Word(uint64_t w) {
    a = (a ^ w) * 0x100000001B3ull;
    a ^= a >> 29;
    b = (b + w) * 0xFF51AFD7ED558CCDull;
    b ^= b >> 31;
  }
};

}  // namespace

std::string FileDigest(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  EXPECT_GE(fd, 0) << "cannot read " << path;
  if (fd < 0) return "";
  const uint64_t size = FileSize(path);
  ContentHash hash;
  // Hashing works in 4 KiB blocks read 1 MiB at a time.
  constexpr uint64_t kBlock = 4096, kChunk = 256 * kBlock;
  std::vector<uint64_t> words(kChunk / 8);
  // Only blocks that hold something count, each once and with its place: holes and written zeros read alike.
  uint64_t done = 0;
  for (off_t at = lseek(fd, 0, SEEK_DATA); at >= 0 && static_cast<uint64_t>(at) < size;) {
    const off_t hole = lseek(fd, at, SEEK_HOLE);
    // Data extents are widened to whole blocks; done keeps a block shared by two extents from
    // being hashed twice. Data at 5000 to 6000 in a 10000-byte file covers 4096 to 8192.
    const uint64_t first = std::max(done, static_cast<uint64_t>(at) / kBlock * kBlock);
    const uint64_t end = std::min<uint64_t>((static_cast<uint64_t>(hole) + kBlock - 1) / kBlock * kBlock, size);
    done = std::max(done, end);
    for (uint64_t chunk = first; chunk < end; chunk += kChunk) {
      const uint64_t n = std::min(kChunk, end - chunk);
      // Zeroing first makes the tail of a partial last block read as zeros.
      std::fill(words.begin(), words.end(), 0);
      EXPECT_GE(pread(fd, words.data(), n, static_cast<off_t>(chunk)), 0);
      for (uint64_t block = 0; block < n; block += kBlock) {
        const uint64_t* w = words.data() + block / 8;
        if (std::all_of(w, w + kBlock / 8, [](uint64_t v) { return v == 0; })) continue;
        // The block's offset is mixed in before its words, so equal blocks at different places
        // hash differently.
        hash.Word(chunk + block);
        for (uint64_t i = 0; i < kBlock / 8; ++i) hash.Word(w[i]);
      }
    }
    if (end >= size) break;
    at = lseek(fd, static_cast<off_t>(end), SEEK_DATA);
  }
  close(fd);
  // The size is mixed in last, so images differing only in trailing length still differ.
  hash.Word(size);
  char text[40];
  // The digest is the two lanes as 32 hex digits.
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(hash.a),
                static_cast<unsigned long long>(hash.b));
  return text;
}

void CopyBytes(const std::string& from, uint64_t offset, uint64_t count, const std::string& to, uint64_t at) {
  // Into a new or empty file, blocks of zeros need no write: the file's length makes them.
  const bool fresh = FileSize(to) == 0;
  const int in = open(from.c_str(), O_RDONLY);
  ASSERT_GE(in, 0) << "cannot read " << from;
  const int out = open(to.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(out, 0) << "cannot write " << to;
  if (fresh) {
    // Sizing the file up front is what lets zero blocks be skipped below.
    EXPECT_EQ(ftruncate(out, static_cast<off_t>(at + count)), 0);
  }
  constexpr uint64_t kChunk = 1 << 20, kBlock = 4096;
  std::vector<uint8_t> buffer(kChunk);
  for (uint64_t done = 0; done < count;) {
    const uint64_t n = std::min(kChunk, count - done);
    ASSERT_EQ(pread(in, buffer.data(), n, static_cast<off_t>(offset + done)), static_cast<ssize_t>(n))
        << "short read of " << from;
    for (uint64_t b = 0; b < n; b += kBlock) {
      const uint64_t m = std::min(kBlock, n - b);
      // In a file that already had content every block is written, since skipping would leave old
      // bytes.
      if (fresh && std::all_of(buffer.begin() + b, buffer.begin() + b + m, [](uint8_t v) { return v == 0; })) continue;
      ASSERT_EQ(pwrite(out, buffer.data() + b, m, static_cast<off_t>(at + done + b)), static_cast<ssize_t>(m));
    }
    done += n;
  }
  close(in);
  close(out);
}

void CopyImage(const std::string& from, const std::string& to) {
  // Removing the target first makes CopyBytes treat it as fresh and keep it sparse.
  std::filesystem::remove(to);
  CopyBytes(from, 0, FileSize(from), to);
}

void FdiskClassic(const std::string& image, int heads, int sectors, const std::vector<CylPartition>& parts) {
  // fdisk numbers cylinders from 1 in its dialogue; the specs here count from 0 like the table does.
  std::ostringstream script;
  int primaryNumber = 0;
  // Logical partitions are numbered from 5, so counting starts at 4.
  int logicalNumber = 4;
  int created = 0;
  for (const CylPartition& p : parts) {
    ++created;
    script << "n\n";
    if (p.kind == 'l') {
      ++logicalNumber;
      script << "l\n";
    } else {
      ++primaryNumber;
      // An extended partition takes a primary number too.
      script << (p.kind == 'e' ? "e\n" : "p\n") << primaryNumber << "\n";
    }
    script << p.firstCyl + 1 << "\n" << p.lastCyl + 1 << "\n";
    int number = p.kind == 'l' ? logicalNumber : primaryNumber;
    if (p.kind != 'e') {
      char type[8];
      // fdisk reads the type in hex, so 0x06 is written as 6.
      std::snprintf(type, sizeof type, "%x", p.type);
      script << "t\n";
      // With only one partition made so far, the script gives fdisk no partition number.
      if (created > 1) script << number << "\n";
      script << type << "\n";
    }
    if (p.active) {
      script << "a\n";
      if (created > 1) script << number << "\n";
    }
  }
  script << "w\n";
  std::string input = script.str();
  // printf '%s' passes the script through without interpreting backslashes; the dos and cylinder
  // modes with the given geometry make fdisk place partitions on cylinder boundaries.
  RunShell("printf '%s' " + Quote(input) + " | fdisk -c=dos -u=cylinders -H " + std::to_string(heads) + " -S " +
      std::to_string(sectors) + " " + Quote(image) + " >/dev/null");
}

std::vector<DumpEntry> SfdiskDump(const std::string& image) {
  std::vector<DumpEntry> entries;
  std::istringstream lines(RunShell("sfdisk --dump " + Quote(image)));
  std::string line;
  while (std::getline(lines, line)) {
    // Only partition lines carry " : start="; header lines are skipped.
    auto colon = line.find(" : start=");
    if (colon == std::string::npos) continue;
    DumpEntry e{};
    size_t digits = colon;
    while (digits > 0 && isdigit(static_cast<unsigned char>(line[digits - 1]))) --digits;
    e.number = std::stoi(line.substr(digits, colon - digits));
    // stoull skips the spaces sfdisk puts after each equals sign.
    e.start = std::stoull(line.substr(line.find("start=") + 6));
    e.size = std::stoull(line.substr(line.find("size=") + 5));
    // sfdisk writes the type in hex.
    e.type = static_cast<uint8_t>(std::stoul(line.substr(line.find("type=") + 5), nullptr, 16));
    e.bootable = line.find("bootable") != std::string::npos;
    entries.push_back(e);
  }
  return entries;
}

std::string DumpText(const std::vector<DumpEntry>& entries) {
  std::ostringstream out;
  for (const DumpEntry& e : entries) {
    // The type is printed in hex, then the stream is switched back to decimal for the next entry.
    out << e.number << ": start " << e.start << " size " << e.size << " type " << std::hex << int{e.type}
        << std::dec << (e.bootable ? " boot" : "") << "\n";
  }
  return out.str();
}

void MkfsFat(const std::string& image, uint64_t start, uint64_t count, int fatBits, const std::string& label,
             const std::string& extra) {
  // mkfs.fat sizes the volume in 1 KiB blocks.
  RunShell("mkfs.fat -F " + std::to_string(fatBits) + " --offset " + std::to_string(start) + " -n " + Quote(label) +
      " -i 1234ABCD " + extra + " " + Quote(image) + " " + std::to_string(count / 2) + " >/dev/null");
}

std::string MtoolsImage(const std::string& image, uint64_t start) {
  // mtools takes a byte offset after @@, so sector 63 becomes 32256.
  return image + "@@" + std::to_string(start * 512);
}

void MakeDir(const std::string& image, uint64_t start, const std::string& dosPath) {
  // MTOOLS_SKIP_CHECK makes mtools skip its consistency checks on the image.
  RunShell("MTOOLS_SKIP_CHECK=1 mmd -D s -i " + Quote(MtoolsImage(image, start)) + " " + Quote("::/" + dosPath));
}

void PutFile(const std::string& image, uint64_t start, const std::string& dosPath, const std::string& content) {
  TempDir scratch;
  std::string local = scratch.File("content");
  // The content goes through a temporary file because mcopy copies from a path; -o overwrites an
  // existing file of that name.
  std::ofstream(local, std::ios::binary) << content;
  RunShell("MTOOLS_SKIP_CHECK=1 mcopy -o -i " + Quote(MtoolsImage(image, start)) + " " + Quote(local) + " " +
      Quote("::/" + dosPath));
}
