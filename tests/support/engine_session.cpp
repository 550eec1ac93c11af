/*
 * Wraps one engine open and close around a test. The session hands the engine a command line,
 * keeps it alive while open, and reads back the disk chain and partition lists the engine builds.
 * The Finish helpers open such a session on an image and let it complete an interrupted change.
 * DiagnosticCapture routes diagnostic lines into a string while it lives.
 */
#include "tests/support/engine_session.h"

#include "engine/api/engine.h"
#include "engine/base/diagnostics.h"
#include "engine/table/table_edit.h"
#include "tests/support/disk_image.h"
#include "tests/support/finish_seed.h"
#include "tests/support/scripted_ui.h"

EngineSession::EngineSession(std::vector<std::string> args) {
  storage_.push_back("sorvane-test");
  for (auto& a : args) storage_.push_back(std::move(a));
  // argv_ points into storage_'s strings, so storage_ must not change after this loop; the
  // trailing null is not counted in argc.
  for (auto& s : storage_) argv_.push_back(s.data());
  argv_.push_back(nullptr);
  int pending = -1;
  openCode_ = enOpen(2, nullptr, static_cast<int>(storage_.size()), argv_.data(), &pending, 2);
  // close() and the destructor call enClose only when this open returned 0.
  open_ = openCode_ == 0;
}

EngineSession::~EngineSession() { close(); }

int EngineSession::close() {
  if (!open_) return 0;
  open_ = false;
  return enClose();
}

DiskInfo* EngineSession::disk(int n) const {
  DiskInfo* d = nullptr;
  if (enGetDiskList(&d) != 0) return nullptr;
  // Null when the list cannot be had or the chain has fewer than n + 1 disks.
  for (int i = 0; d != nullptr && i < n; ++i) d = d->Next;
  return d;
}

std::vector<pi*> EngineSession::all(int diskIndex) const {
  std::vector<pi*> list;
  DiskInfo* d = disk(diskIndex);
  for (pi* p = d != nullptr ? d->FirstPi : nullptr; p != nullptr; p = p->Next) list.push_back(p);
  return list;
}

pi* EngineSession::at(int diskIndex, uint32_t start, uint8_t kind) const {
  for (pi* p : all(diskIndex)) {
    if (p->StartSect == start && p->FsKind == kind) return p;
  }
  return nullptr;
}

pi* EngineSession::listed(int diskIndex, int n) const {
  int i = 0;
  for (pi* p : all(diskIndex)) {
    // Records of kind 6 are skipped without being counted, so an n of 0 or less never matches.
    if (p->FsKind != 6 && ++i == n) return p;
  }
  return nullptr;
}

int FinishInterruptedOnCopy(const std::string& image, const std::string& copy, const std::vector<std::string>& args) {
  CopyImage(image, copy);
  return FinishInterruptedOn(copy, args);
}

int FinishInterruptedOn(const std::string& image, const std::vector<std::string>& args) {
  // The seed is saved and the UI reset before the session opens. The session closes when it leaves
  // scope, after the engine's answer is taken.
  SaveFinishSeed(image);
  ResetUi();
  std::vector<std::string> all{image};
  all.insert(all.end(), args.begin(), args.end());
  EngineSession engine(all);
  if (engine.openCode() != 0) return engine.openCode();
  // Only the first disk is searched, and only the first matching partition is finished.
  for (pi* p : engine.all(0)) {
    if (p->SysType == kInProgressType) return enFinishInterrupted(p);
  }
  return -1;
}

DiagnosticCapture::DiagnosticCapture() {
  // Lines are appended as given, with nothing put between them.
  SetDiagnosticSink([this](std::string_view line) { text_.append(line); });
}

DiagnosticCapture::~DiagnosticCapture() { SetDiagnosticSink({}); }
