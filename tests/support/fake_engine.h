// A hand-made engine for the front end's unit tests: a disk chain and partition lists built by the test,
// scripted answers for the entry points the front end calls, and a record of those calls.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/api/engine.h"

struct FakeEngine {
  int OpenResult = 0;
  int CloseResult = 0;
  int ListResult = 0;
  int RebootCalls = 0;
  // What enReboot sends to the notice sink as the restart notice (nothing when empty).
  std::string RestartNotice;
  int CloseCalls = 0;
  std::vector<std::string> OpenArguments;
  // enTestCancel answers these in turn, then 0.
  std::deque<int> CancelAnswers;
  // What enEndRequested answers: a break asked the program to end.
  bool EndRequested = false;
  std::function<int(pi*)> Check = [](pi*) { return 0; };
  std::function<int(pi*)> Info = [](pi*) { return 0; };
  int ResizeLimitsResult = 0;
  ResizeLimits Resize{100, 200};
  MoveLimits Move{0, 0, 0};
  // The changing operations; each call is also recorded with its value ("enResize 40320").
  std::function<int(pi*, uint32_t)> ResizeOp = [](pi*, uint32_t) { return 0; };
  std::function<int(pi*, uint32_t)> MoveOp = [](pi*, uint32_t) { return 0; };
  std::function<int(pi*, ConvertOptions*)> ConvertOp = [](pi*, ConvertOptions*) { return 0; };
  // enTestLock answers these in turn, then what TestLock answers (0 without it).
  std::deque<int> LockAnswers;
  std::function<int(pi*)> TestLock;
  std::vector<std::string> Calls;  // "enCheck", "enInfo", "enTestLock", "enMove 2016" ...

  std::vector<std::unique_ptr<DiskInfo>> Disks;
  std::vector<std::unique_ptr<pi>> Pis;

  DiskInfo* AddDisk(uint16_t cylinders, uint16_t heads, uint16_t sectors);
  // Appends a partition record to the disk's list (the test adds them in start order). Its cylinder
  // grid is the disk's, with the first cylinder counted from its start.
  pi* AddPi(DiskInfo* disk, uint8_t kind, uint32_t start, uint32_t count, uint8_t flags = 0,
            char letter = '#', const char* label = "", uint8_t opsAllowed = 0);
};

// The engine the front end talks to; Reset() gives a fresh one.
FakeEngine& Fake();
void ResetFake();
