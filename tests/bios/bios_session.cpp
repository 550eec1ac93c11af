/*
 * Builds the test rigs over an emulated machine: AddImage opens an image file as the machine's
 * next hard disk, BiosSession puts its BiosPlatform in as the engine's platform before opening the
 * engine and takes it out only after the engine is gone, and FixedDriveTable answers the DOS drive
 * queries from the map a test fills.
 */
#include "tests/bios/bios_session.h"

#include <gtest/gtest.h>

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "engine/host/file_disk.h"

namespace sorvane::bios::testing {

void AddImage(EmulatedMachine& machine, const std::string& image, DiskGeometry geometry) {
  std::unique_ptr<host::FileDisk> device;
  ASSERT_EQ(host::FileDisk::Open(image, &device), kOk) << image;
  machine.AddHardDisk(image, std::move(device), geometry);
}

BiosSession::BiosSession(std::unique_ptr<EmulatedMachine> machine, std::vector<std::string> switches)
    : machine_(std::move(machine)), platform_(machine_.get()) {
  // Set before the session is built, so the engine it opens runs on this layer.
  SetPlatformOverride(&platform_);
  session_ = std::make_unique<EngineSession>(std::move(switches));
}

BiosSession::~BiosSession() {
  // The engine closes first, while the override still points at platform_.
  session_.reset();
  SetPlatformOverride(nullptr);
}

int BiosSession::DiskCount() const {
  int n = 0;
  while (session_->disk(n) != nullptr) ++n;
  return n;
}

int FixedDriveTable::GetMediaId(int drive, MediaId* out) {
  *out = MediaId{};
  auto it = drives.find(drive);
  if (it == drives.end()) return kDosInvalidDrive;
  // A nonzero answer is handed back as the DOS error, with out left zeroed.
  if (it->second.answer != 0) return it->second.answer;
  out->SerialNum = it->second.serial;
  std::string padded = it->second.mediaLabel;
  // The field is fixed-size and not terminated: a short label is padded with spaces, a longer one
  // cut.
  padded.resize(sizeof out->VolLabel, ' ');
  std::copy(padded.begin(), padded.end(), out->VolLabel);
  return 0;
}

bool FixedDriveTable::FindVolumeLabel(char letter, std::string* name) {
  // Drive numbers count from 1 for A:, so 'C' looks up 3.
  auto it = drives.find(letter - 'A' + 1);
  if (it == drives.end() || it->second.found == nullptr) return false;
  *name = it->second.found;
  return true;
}

}  // namespace sorvane::bios::testing
