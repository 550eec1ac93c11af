// The help system: help texts by context number from a storage file, shown in a help window. Without the
// file, or for a context it does not hold, the window says that no help is available.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sorvane::kit {

class Storage;
class WindowManager;

struct HelpText {
  std::string title;
  std::vector<std::string> lines;  // broken to fit the help window
};

class HelpSystem {
 public:
  static constexpr int kWindowColumns = 64;
  static constexpr int kWindowLines = 16;
  static constexpr int kTextColumns = 58;

  explicit HelpSystem(std::shared_ptr<const Storage> storage);

  std::optional<HelpText> Text(int context) const;
  // Opens the help window for the context (a modal window, closed by its OK button or Esc).
  void Show(WindowManager& manager, int context) const;

 private:
  std::shared_ptr<const Storage> storage_;
};

}  // namespace sorvane::kit
