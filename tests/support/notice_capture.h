// Collects the notices the engine and its platform layer send to the front end while alive.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/api/notices.h"

class NoticeCapture {
 public:
  NoticeCapture() {
    sorvane::SetNoticeSink([this](sorvane::Notice kind, const std::string& text) { notices_.emplace_back(kind, text); });
  }
  ~NoticeCapture() { sorvane::SetNoticeSink(nullptr); }
  NoticeCapture(const NoticeCapture&) = delete;
  NoticeCapture& operator=(const NoticeCapture&) = delete;

  // The texts of one kind in the order sent; a one-line notice is followed by a line break here.
  std::string Text(sorvane::Notice kind) const {
    std::string text;
    for (const auto& [k, t] : notices_) {
      if (k == kind) text += t.ends_with('\n') ? t : t + "\n";
    }
    return text;
  }
  size_t Count() const { return notices_.size(); }

 private:
  std::vector<std::pair<sorvane::Notice, std::string>> notices_;
};
