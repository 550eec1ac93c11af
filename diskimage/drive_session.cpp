/*
 * Three flags let the destructor undo only what happened: Unlock only after a successful Lock,
 * RestoreParams only once the recommended format was saved and a working format was set on the
 * drive.
 */
#include "diskimage/drive_session.h"

namespace flopwrite {

DriveSession::~DriveSession() {
  if (locked_) drive_->Unlock();
  RestoreDeviceParams();
}

int DriveSession::Lock() {
  const int err = drive_->Lock();
  locked_ = err == 0;
  return err;
}

int DriveSession::QueryDeviceParams(bool format) {
  const int err = drive_->RecommendedParams(saved_);
  if (err != 0) return err;
  // Set before the media query, so a failed MediaParams still leaves a saved format to restore to.
  savedValid_ = true;
  working_ = saved_;
  if (format) return 0;
  return drive_->MediaParams(working_);
}

int DriveSession::SetFormatParams() {
  const int err = drive_->SetMediaParams(working_);
  if (err == 0) changed_ = true;
  return err;
}

int DriveSession::RestoreDeviceParams() {
  if (!savedValid_ || !changed_) return 0;
  // Cleared before the call, so the destructor does not restore a second time even when this call
  // fails.
  changed_ = false;
  return drive_->RestoreParams();
}

}  // namespace flopwrite
