/*
 * Points the program's console at a pipe holding the scripted keys and at in-memory streams, and
 * restores the default console on destruction. Screen and Messages flush their stream before
 * copying its buffer, so each returns everything printed up to that call.
 */
#include "console_capture.h"

#include <unistd.h>

#include <stdexcept>

#include "text/console.h"
#include "text/message_display.h"

ConsoleCapture::ConsoleCapture(const std::string& input, Streams streams) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  if (input.size() > 60000) throw std::runtime_error("script too long for a pipe");
  if (!input.empty() && write(fds[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    throw std::runtime_error("write");
  }
  close(fds[1]);
  inputFd_ = fds[0];
  screen_ = open_memstream(&screenBuffer_, &screenSize_);
  // With Together, messages share the screen stream, so Messages() returns an empty string and the
  // destructor closes that one stream only once.
  messages_ = streams == Streams::Together ? screen_ : open_memstream(&messageBuffer_, &messageSize_);
  SetConsole(inputFd_, screen_, messages_);
  UseConsoleDisplays();
}

ConsoleCapture::~ConsoleCapture() {
  // Detaches the console before its streams are closed and their buffers freed.
  SetConsole(0, nullptr, nullptr);
  if (messages_ != screen_) std::fclose(messages_);
  std::fclose(screen_);
  free(screenBuffer_);
  free(messageBuffer_);
  close(inputFd_);
}

std::string ConsoleCapture::Screen() {
  std::fflush(screen_);
  return std::string(screenBuffer_, screenSize_);
}

std::string ConsoleCapture::Messages() {
  if (messages_ == screen_) return {};
  std::fflush(messages_);
  return std::string(messageBuffer_, messageSize_);
}
