// Disk images for tests, made with real tools (fdisk, mkfs.fat, mtools) in a temporary directory, and read
// back with sfdisk. Test-only code: it shares nothing with the engine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A directory removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Runs a shell command; answers its standard output. The exit status goes to *status when given; without
// it a failing command fails the test.
std::string RunShell(const std::string& command, int* status = nullptr);
std::string Quote(const std::string& text);

void MakeSparseImage(const std::string& path, uint64_t bytes);
uint64_t FileSize(const std::string& path);
std::vector<uint8_t> ReadBytes(const std::string& path, uint64_t offset, uint64_t count);
void WriteBytes(const std::string& path, uint64_t offset, const std::vector<uint8_t>& bytes);
// A digest of the whole file's content, equal exactly for files of equal content (holes read as zeros).
std::string FileDigest(const std::string& path);
// Copies count bytes from offset of one file to offset `at` of another, which is made when missing. Into a
// new or empty file the copy stays sparse and the file ends where the copied bytes end.
void CopyBytes(const std::string& from, uint64_t offset, uint64_t count, const std::string& to, uint64_t at = 0);
// A sparse copy of a whole file.
void CopyImage(const std::string& from, const std::string& to);

// A partition for fdisk in cylinder units: 'p' primary, 'e' extended, 'l' logical.
struct CylPartition {
  char kind;
  uint32_t firstCyl;
  uint32_t lastCyl;
  uint8_t type = 0x06;
  bool active = false;
};
// A classic DOS-compatible table, as fdisk writes it in cylinder units with the given geometry.
void FdiskClassic(const std::string& image, int heads, int sectors, const std::vector<CylPartition>& parts);

struct DumpEntry {
  int number;  // 1-4 primary, 5.. logical
  uint64_t start;
  uint64_t size;
  uint8_t type;
  bool bootable;
};
std::vector<DumpEntry> SfdiskDump(const std::string& image);
// The entries one a line, equal exactly for equal dumps.
std::string DumpText(const std::vector<DumpEntry>& entries);

// mkfs.fat on the sectors [start, start + count) of the image. fatBits 12 or 16; extra: more options.
void MkfsFat(const std::string& image, uint64_t start, uint64_t count, int fatBits, const std::string& label,
             const std::string& extra = "");
// The mtools image argument for a volume starting at sector start.
std::string MtoolsImage(const std::string& image, uint64_t start);
// Copies text into a new file path (DOS path, e.g. "DIR/FILE.TXT") of the volume; its directory must exist (MakeDir).
void PutFile(const std::string& image, uint64_t start, const std::string& dosPath, const std::string& content);
void MakeDir(const std::string& image, uint64_t start, const std::string& dosPath);
