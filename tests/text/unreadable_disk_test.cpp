// The program with the real engine linked in, on a disk whose first sector cannot be read: the engine
// leaves such a disk out of its chain, the program names it and ends with "no disk found".
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "console_capture.h"
#include "engine/api/result_codes.h"
#include "engine/base/platform.h"
#include "text/program.h"

namespace {

// Fails every read of sector 0 as a read fault.
class FirstSectorUnreadable : public sorvane::SectorDevice {
 public:
  explicit FirstSectorUnreadable(std::unique_ptr<sorvane::SectorDevice> inner) : inner_(std::move(inner)) {}
  uint32_t SectorCount() const override { return inner_->SectorCount(); }
  int Read(uint32_t first, uint32_t count, uint8_t* buffer) override {
    return first == 0 ? kReadFault : inner_->Read(first, count, buffer);
  }
  int Write(uint32_t first, uint32_t count, const uint8_t* buffer) override {
    return inner_->Write(first, count, buffer);
  }

 private:
  std::unique_ptr<sorvane::SectorDevice> inner_;
};

TEST(UnreadableDisk, EndsWithNoDiskFound) {
  char pattern[] = "/tmp/sorvane-text-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string image = std::string(pattern) + "/disk.img";
  int fd = open(image.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 100 * 16 * 63 * 512), 0);
  close(fd);

  sorvane::SetDeviceWrapper([](int, std::unique_ptr<sorvane::SectorDevice> device) {
    return std::unique_ptr<sorvane::SectorDevice>(new FirstSectorUnreadable(std::move(device)));
  });
  std::string screen, messages;
  {
    ConsoleCapture console("1\r1\r\n");
    char program[] = "kvsorvt";
    char* argv[] = {program, image.data(), nullptr};
    EXPECT_EQ(RunProgram(2, argv), 0);
    screen = console.Screen();
    messages = console.Messages();
  }
  sorvane::SetDeviceWrapper(nullptr);
  unlink(image.c_str());
  rmdir(pattern);

  // The disk left out is named before the program says that it found none.
  EXPECT_EQ(messages, image + ": not used: its partition table cannot be read\n"
                      "\n\n  ERROR #950: Unable to detect any disk drives\n\n");
  EXPECT_EQ(screen.find("Enter a"), std::string::npos) << screen;
}

}  // namespace
