// The information windows of a FAT or HPFS volume: a first window with the partition's place and space,
// and a continuation window with the file system's parameters, opened with "&More". The first window owns
// the continuation until More shows it; from then on the continuation owns the first window, which leaves
// the screen. Closing whichever is shown destroys both, each exactly once.
#pragma once

#include <memory>
#include <string>

#include "engine/api/records.h"
#include "gui/kit/window.h"

namespace sorvane::gui {

// A dialog that owns one other window and destroys it with itself.
class OwningDialog : public kit::Window {
 public:
  OwningDialog(kit::Placement placement, const char* identifier, const char* title);
  ~OwningDialog() override;
  void Own(std::unique_ptr<kit::Window> window) { owned_ = std::move(window); }
  std::unique_ptr<kit::Window> Release() { return std::move(owned_); }
  kit::Window* Owned() const { return owned_.get(); }

 private:
  std::unique_ptr<kit::Window> owned_;
};

// Builds both windows of the record and adds the first to the window manager. p may be null (no partition
// line then).
void OpenFatInfo(const FatInfo& info, const pi* p);
void OpenHpfsInfo(const HpfsInfo& info, const pi* p);

// The texts of single values.
std::string FatTypeText(uint8_t sysType);
std::string HpfsVersionText(uint8_t version);
std::string HpfsStatusText(uint32_t status);
std::string DateText(const DateStamp& date);

// How many owning dialogs were destroyed (tests count them).
int OwningDialogsDestroyed();

}  // namespace sorvane::gui
