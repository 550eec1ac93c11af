// Opens the engine on image files for one test and closes it again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/api/records.h"

class EngineSession {
 public:
  // args: what would follow the program's name on its command line (images and switches).
  explicit EngineSession(std::vector<std::string> args);
  ~EngineSession();
  EngineSession(const EngineSession&) = delete;
  EngineSession& operator=(const EngineSession&) = delete;

  int openCode() const { return openCode_; }
  DiskInfo* disk(int n) const;
  // The n-th record of a disk's list whose FsKind is not 6 (EPBR), 1-based as the front ends number them.
  pi* listed(int diskIndex, int n) const;
  std::vector<pi*> all(int diskIndex) const;
  // The record of a disk's list that starts at sector start and whose FsKind is kind; null when none is.
  pi* at(int diskIndex, uint32_t start, uint8_t kind) const;
  int close();

 private:
  std::vector<std::string> storage_;
  std::vector<char*> argv_;
  int openCode_ = -1;
  bool open_ = false;
};

// Copies image and has a fresh engine, opened on the copy with args after it, finish the change that was
// cut off on its first partition of the in-progress type, the scripted user answering Yes. The engine's
// code, or -1 when no partition carries that type.
int FinishInterruptedOnCopy(const std::string& image, const std::string& copy, const std::vector<std::string>& args = {});
// The same on image itself (with ScratchWrites alive, the image file stays as it is).
int FinishInterruptedOn(const std::string& image, const std::vector<std::string>& args = {});

// Collects diagnostic lines while alive.
class DiagnosticCapture {
 public:
  DiagnosticCapture();
  ~DiagnosticCapture();
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};
