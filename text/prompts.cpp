/*
 * Console input for the text program: ReadLine gathers an echoed line key by key, WaitAnyKey
 * pauses for one key, and ParseWholeNumber turns a read line into a number. ReadLine flushes
 * pending output first, so its prompt shows before it waits.
 */
#include "text/prompts.h"

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "text/console.h"

int ReadLine(char* buffer, uint16_t size) {
  ConFlush();
  if (size == 0) return 0;
  const uint16_t last = size - 1;
  uint16_t length = 0;
  int ended = kKeyEnter;
  for (;;) {
    int key = ReadKey();
    if (key == kKeyEnter || key == kKeyEsc || key == kKeyEnd || key == kKeyBreak) {
      ended = key;
      break;
    }
    // Checked after the end keys, so Enter still ends a full line; with size 4 three keys fit, and
    // a fourth ordinary key ends the line unechoed, which returns 1 with no newline.
    if (length >= last) {
      ended = 0;  // the full buffer ends the line; this key is dropped
      break;
    }
    if (enTestCancel() == kCancelled) {
      ended = kKeyBreak;
      break;
    }
    if (key == kKeyBackspace) {
      if (length > 0) {
        ConPrint("%c %c", kKeyBackspace, kKeyBackspace);
        ConFlush();
        --length;
      }
    } else if (key == kKeyExtended) {
      ReadKey();  // the extended key's second code
    } else {
      ConPrint("%c", key);
      ConFlush();
      buffer[length++] = static_cast<char>(key);
    }
  }
  buffer[length] = '\0';
  if (ended == kKeyEsc || ended == kKeyBreak || ended == kKeyEnd) return 0;
  if (ended == kKeyEnter) {
    ConPrint("\n");
    ConFlush();
  }
  return 1;
}

void WaitAnyKey() {
  ConPrint("\nPress Any Key to Continue");
  ConFlush();
  if (ReadKey() == kKeyExtended) ReadKey();
  ConPrint("\n");
  ConFlush();
}

std::optional<uint32_t> ParseWholeNumber(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  uint64_t value = 0;
  size_t digits = 0;
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i, ++digits) {
    value = value * 10 + static_cast<uint64_t>(line[i] - '0');
    // Testing after each digit keeps value small: before the test it is at most UINT32_MAX times
    // 10 plus 9, well within 64 bits.
    if (value > UINT32_MAX) return std::nullopt;
  }
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  if (digits == 0 || i != line.size()) return std::nullopt;
  return static_cast<uint32_t>(value);
}
