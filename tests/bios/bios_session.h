// The engine opened on the BIOS-rules layer over an emulated machine that a test built, and the drive table
// a test fills in. Test-only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dos/bios_platform.h"
#include "dos/drive_table.h"
#include "dos/emulated_machine.h"
#include "tests/support/engine_session.h"

namespace sorvane::bios::testing {

// Adds the image as the machine's next hard disk, with the geometry the BIOS is to report.
void AddImage(EmulatedMachine& machine, const std::string& image, DiskGeometry geometry);

// The layer over the machine in place of the program's, and the engine opened on it with the switches.
class BiosSession {
 public:
  explicit BiosSession(std::unique_ptr<EmulatedMachine> machine, std::vector<std::string> switches = {});
  ~BiosSession();
  BiosSession(const BiosSession&) = delete;
  BiosSession& operator=(const BiosSession&) = delete;

  EngineSession& engine() { return *session_; }
  EmulatedMachine& machine() { return *machine_; }
  BiosPlatform& platform() { return platform_; }
  // The partitions of disk 0 as the front ends number them.
  pi* listed(int n) const { return session_->listed(0, n); }
  int DiskCount() const;

 private:
  std::unique_ptr<EmulatedMachine> machine_;
  BiosPlatform platform_;
  std::unique_ptr<EngineSession> session_;
};

// A drive table that answers what a test puts in it.
class FixedDriveTable final : public DriveTable {
 public:
  struct Drive {
    int answer = 0;
    uint32_t serial = 0;
    std::string mediaLabel;       // up to 11 characters
    const char* found = nullptr;  // find-first's name, or none
  };
  std::map<int, Drive> drives;  // by drive number, 3 = C:

  int GetMediaId(int drive, MediaId* out) override;
  bool FindVolumeLabel(char letter, std::string* name) override;
};

}  // namespace sorvane::bios::testing
