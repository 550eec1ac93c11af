// One changing operation on a partition, from its first step to its last: the partition handle, the volume
// lock, and the in-progress type on the table entries that are half-changed in between. The steps are taken
// in one order (open, lock, mark, ..., unmark, unlock, close), and whatever way the operation leaves, the
// lock and the handle are given back; a mark stays when the operation could not take it back, since the
// entry then rightly keeps other systems off the half-changed volume.
#pragma once

#include <cstdint>

#include "engine/api/records.h"

// A partition handle owned by a scope.
class PartitionHandle {
 public:
  PartitionHandle() = default;
  ~PartitionHandle() { (void)Close(); }  // a destructor answers no one; the handle goes either way
  PartitionHandle(const PartitionHandle&) = delete;
  PartitionHandle& operator=(const PartitionHandle&) = delete;

  [[nodiscard]] int Open(pi* p);
  [[nodiscard]] int Close();
  int Get() const { return handle_; }
  bool IsOpen() const { return handle_ != -1; }

 private:
  int handle_ = -1;
};

class OperationSession {
 public:
  // What the operation holds while it runs: the volume lock of its partition as well, or only the table
  // (a change of the extended partition's entry, which no volume lives in).
  enum class Hold { Volume, TableOnly };

  explicit OperationSession(pi* p, Hold hold = Hold::Volume) : p_(p), hold_(hold) {}
  // What Begin took always goes back; a caller that answers End's code calls End itself.
  ~OperationSession() { (void)End(); }
  OperationSession(const OperationSession&) = delete;
  OperationSession& operator=(const OperationSession&) = delete;

  // Holds the whole disk, checks that its table is still the one listed, opens the partition and takes
  // its lock; nothing is written before this answers 0. kTableChangedOnDisk when another program changed
  // the table since it was listed: the caller then gives up, and the list must be read again.
  [[nodiscard]] int Begin();
  // Notes the disk's table as the operation left it, gives back the volume lock, the handle and the disk;
  // answers the first code. Runs once; the destructor calls it.
  [[nodiscard]] int End();

  pi* Partition() const { return p_; }
  int Handle() const { return handle_.Get(); }
  // The running system must learn of the change when the lock is given back (its table or its contents).
  void TellSystemOnEnd(bool tell) { tellSystem_ = tell; }

  // Writes the in-progress type into target's entry (the partition, or the extended partition a move
  // reaches through): from here until Unmark, the entry keeps every other system off.
  [[nodiscard]] int Mark(pi* target);
  // Writes type and kind back into target's entry, which ends its marked window.
  [[nodiscard]] int Unmark(pi* target, uint8_t type, uint8_t kind);

 private:
  pi* p_;
  Hold hold_;
  PartitionHandle handle_;
  int diskToken_ = -1;
  bool diskHeld_ = false;
  bool tableChecked_ = false;
  bool locked_ = false;
  bool ended_ = false;
  bool tellSystem_ = false;
};
