/*
 * Implements the engine's entry points over one global FakeEngine that tests fill with disks,
 * partition records and scripted answers. Tests build the chain with AddDisk and AddPi. The front
 * end's calls then read it back through enGetDiskList, take answers from the queues and function
 * members, and leave their names in Calls. ResetFake replaces the whole object, so disk and record
 * pointers handed out before it no longer point at live records.
 */
#include "tests/support/fake_engine.h"

#include <cstring>

#include "engine/api/notices.h"
#include "engine/api/result_codes.h"
#include "engine/base/cylinder_grid.h"

namespace {
std::unique_ptr<FakeEngine> fake = std::make_unique<FakeEngine>();
}

FakeEngine& Fake() { return *fake; }
void ResetFake() { fake = std::make_unique<FakeEngine>(); }

DiskInfo* FakeEngine::AddDisk(uint16_t cylinders, uint16_t heads, uint16_t sectors) {
  auto d = std::make_unique<DiskInfo>();
  *d = DiskInfo{};
  d->Cylinders = cylinders;
  d->Heads = heads;
  d->SectsPerTrack = sectors;
  d->DiskNum = static_cast<uint16_t>(Disks.size());
  d->LimitSect = kNoLimit;
  // Chains the new disk after the last one, so the first disk from enGetDiskList reaches them all;
  // DiskNum is the disk's 0-based position.
  if (!Disks.empty()) Disks.back()->Next = d.get();
  Disks.push_back(std::move(d));
  return Disks.back().get();
}

pi* FakeEngine::AddPi(DiskInfo* disk, uint8_t kind, uint32_t start, uint32_t count, uint8_t flags, char letter,
                      const char* label, uint8_t opsAllowed) {
  auto p = std::make_unique<pi>();
  *p = pi{};
  p->Disk = disk;
  p->FsKind = kind;
  p->StartSect = start;
  p->NumSects = count;
  // A free-space record counts all its sectors as free, and a record of any other kind counts them
  // all as used.
  p->UsedSects = kind == kKindFree ? 0 : count;
  p->FreeSects = kind == kKindFree ? count : 0;
  p->Flags = flags;
  p->OpsAllowed = opsAllowed;
  p->DriveLetter = static_cast<uint8_t>(letter);
  p->CylSects = static_cast<uint32_t>(disk->Heads) * disk->SectsPerTrack;
  // The sectors from start up to the next cylinder boundary. With 16 heads and 63 sectors (1008 a
  // cylinder), start 63 gives 945, and a start on a boundary gives a whole 1008, never 0.
  p->FirstCylSects = p->CylSects == 0 ? 0 : p->CylSects - start % p->CylSects;
  // The record is zeroed above, so the label stays terminated even when it fills the field.
  std::strncpy(p->Label, label, sizeof p->Label - 1);
  // Walks to the list's tail, so records keep the order the test adds them in.
  pi** link = &disk->FirstPi;
  while (*link) link = &(*link)->Next;
  *link = p.get();
  Pis.push_back(std::move(p));
  return Pis.back().get();
}

int enOpen(int, const char*, int argc, char** argv, int* pending, int) {
  for (int i = 0; i < argc; ++i) Fake().OpenArguments.emplace_back(argv[i]);
  *pending = 0;
  return Fake().OpenResult;
}

int enClose() {
  ++Fake().CloseCalls;
  return Fake().CloseResult;
}

int enGetDiskList(DiskInfo** first) {
  *first = Fake().ListResult != 0 || Fake().Disks.empty() ? nullptr : Fake().Disks.front().get();
  return Fake().ListResult;
}

int enCheck(pi* p) {
  Fake().Calls.push_back("enCheck");
  return Fake().Check(p);
}

int enInfo(pi* p) {
  Fake().Calls.push_back("enInfo");
  return Fake().Info(p);
}

int enGetResizeLimits(pi*, ResizeLimits* limits) {
  *limits = Fake().Resize;
  return Fake().ResizeLimitsResult;
}

int enGetMoveLimits(pi*, MoveLimits* limits) {
  *limits = Fake().Move;
  return 0;
}

int enTestCancel() {
  auto& answers = Fake().CancelAnswers;
  // An empty queue answers 0: no cancel was asked.
  if (answers.empty()) return 0;
  int a = answers.front();
  answers.pop_front();
  return a;
}

bool enEndRequested() { return Fake().EndRequested; }

int enReboot() {
  ++Fake().RebootCalls;
  if (!Fake().RestartNotice.empty()) sorvane::Notify(sorvane::Notice::Restart, Fake().RestartNotice);
  return 0;
}

int enResize(pi* p, uint32_t size) {
  Fake().Calls.push_back("enResize " + std::to_string(size));
  return Fake().ResizeOp(p, size);
}

int enMove(pi* p, uint32_t start) {
  Fake().Calls.push_back("enMove " + std::to_string(start));
  return Fake().MoveOp(p, start);
}

int enConvert(pi* p, ConvertOptions* options) {
  Fake().Calls.push_back("enConvert " + std::to_string(options->TargetKind) + " " + std::to_string(options->Flags));
  return Fake().ConvertOp(p, options);
}

uint32_t enRoundSize(pi* p, uint32_t size, int mode) {
  // Rounding uses the record's own grid, so results follow the geometry given to AddDisk and the
  // record's start.
  return RoundSizeToCylinder(p->FirstCylSects, p->CylSects, size, mode);
}

uint32_t enRoundStart(pi* p, uint32_t start, int mode) {
  return RoundStartToCylinder(p->FirstCylSects, p->CylSects, start, mode);
}

uint32_t enCylinderSize(pi* p) { return p->CylSects; }

int enFinishInterrupted(pi*) {
  Fake().Calls.push_back("enFinishInterrupted");
  return kNotSupported;
}

const char* enFinishedChangeOutcome() { return "The interrupted change is finished."; }

int enTestLock(pi* p) {
  Fake().Calls.push_back("enTestLock");
  auto& answers = Fake().LockAnswers;
  // Queued answers come first. Once they run out TestLock decides, and without it the answer is 0.
  if (answers.empty()) return Fake().TestLock ? Fake().TestLock(p) : 0;
  int a = answers.front();
  answers.pop_front();
  return a;
}
