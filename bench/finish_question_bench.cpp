// The question whether to finish an interrupted change, counted. "cut" shrinks the first HPFS partition of a
// disk image to the given size and cuts the shrink off as a power loss would, a few writes into its first
// window of moves: every write after that is dropped. "ask" then opens the engine on the disk as the next
// start does and asks to finish the change, answering No: it prints the time and the requests made of the
// disk up to the question, and up to the answer's end. The benchmark script drops the page cache between the
// two. The ui* functions come from the quiet set of the fuzz targets.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "bench/counting_disk.h"
#include "bench/first_fat_partition.h"
#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "engine/hpfs/hpfs_resize.h"
#include "tests/fuzz/quiet_ui.h"

namespace {

constexpr uint8_t kInProgressType = 0x3C;
// Writes that land after the one that marks the partition: a window's first blocks copied to their places.
constexpr int kWritesAfterTheMark = 3;

// A disk that loses power after the write that marks the first partition's entry and a few more.
class CutDisk final : public sorvane::SectorDevice {
 public:
  explicit CutDisk(std::unique_ptr<sorvane::SectorDevice> inner) : inner_(std::move(inner)) {}
  uint32_t SectorCount() const override { return inner_->SectorCount(); }
  int Read(uint32_t first, uint32_t count, uint8_t* buffer) override { return inner_->Read(first, count, buffer); }
  int Write(uint32_t first, uint32_t count, const uint8_t* buffer) override {
    if (left_ == 0) return 0;  // the power is gone: the engine goes on, the disk keeps nothing more
    if (left_ > 0) --left_;
    if (left_ < 0 && first == 0 && buffer[446 + 4] == kInProgressType) left_ = kWritesAfterTheMark;
    return inner_->Write(first, count, buffer);
  }
  bool Cut() const { return left_ == 0; }

 private:
  std::unique_ptr<sorvane::SectorDevice> inner_;
  int left_ = -1;  // writes still to land; -1 until the mark
};

CountingDisk** counting = nullptr;  // the layer the engine's open installs
std::chrono::steady_clock::time_point begun;
double questionMs = 0;
DiskCounts atQuestion;

int AnswerNo() {
  questionMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begun).count();
  atQuestion = (*counting)->Counts();
  return kCancelled;
}

int Cut(const char* image, uint32_t to) {
  CutDisk* cut = nullptr;
  sorvane::SetDeviceWrapper([&cut](int, std::unique_ptr<sorvane::SectorDevice> device) -> std::unique_ptr<sorvane::SectorDevice> {
    auto d = std::make_unique<CutDisk>(std::move(device));
    cut = d.get();
    return d;
  });
  pi* hpfs = OpenFirstPartition("finish_question_bench", image, kKindHpfs, "/IPE");
  if (hpfs == nullptr) return 1;
  const int rc = ResizeHpfs(hpfs, to);
  const bool wasCut = cut->Cut();
  (void)enClose();  // the disk keeps what landed before the cut
  std::printf("shrink cut off in its first window of moves: %s (the shrink answered %d)\n", wasCut ? "yes" : "no", rc);
  return wasCut ? 0 : 1;
}

int Ask(const char* image) {
  counting = &InstallCountingDisk();
  SetQuietUiAnswer(AnswerNo);
  begun = std::chrono::steady_clock::now();
  char program[] = "finish_question_bench", ipe[] = "/IPE";
  char* args[] = {program, const_cast<char*>(image), ipe, nullptr};
  int pending = 0;
  if (int rc = enOpen(2, nullptr, 3, args, &pending, 0)) {
    std::fprintf(stderr, "open failed: %d\n", rc);
    return 1;
  }
  DiskInfo* disk = nullptr;
  (void)enGetDiskList(&disk);  // an empty list finds no partition below
  pi* marked = disk != nullptr ? disk->FirstPi : nullptr;
  while (marked != nullptr && marked->SysType != kInProgressType) marked = marked->Next;
  if (marked == nullptr) {
    std::fprintf(stderr, "no marked partition\n");
    (void)enClose();  // nothing to count
    return 1;
  }
  const int rc = enFinishInterrupted(marked);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begun).count();
  std::printf("code %d: %s\n", rc, enFinishedChangeOutcome());
  std::printf("to the question: %.1f ms\n", questionMs);
  PrintCounts("the open and the question", atQuestion);
  std::printf("to the answer's end: %.1f ms\n", ms);
  PrintCounts("the open, the question and No", (*counting)->Counts());
  (void)enClose();  // the figures are printed
  return rc == kCancelled ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "cut") == 0) {
    return Cut(argv[2], static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)));
  }
  if (argc == 3 && std::strcmp(argv[1], "ask") == 0) return Ask(argv[2]);
  std::fprintf(stderr, "usage: %s cut DISK-IMAGE NEW-SECTORS | ask DISK-IMAGE\n", argv[0]);
  return 2;
}
