// The KV sector of both kinds, written at a partition's last sector, read back from the image byte by
// byte, overwritten with zeros; the enlargement's write past the current end; a sector that cannot be read.
#include <gtest/gtest.h>

#include "engine/api/result_codes.h"
#include "engine/base/sector_access.h"
#include "engine/recovery/kv_sector.h"
#include "tests/support/classic_disk.h"
#include "tests/support/disk_image.h"
#include "tests/support/engine_session.h"
#include "tests/support/faulty_disk.h"

namespace {

using D = ClassicDisk;

uint32_t Le32(const std::vector<uint8_t>& s, size_t off) {
  // The top byte is widened first; shifting a promoted byte of 0x80 or more left by 24 would
  // overflow a signed int.
  return s[off] | (s[off + 1] << 8) | (s[off + 2] << 16) | (static_cast<uint32_t>(s[off + 3]) << 24);
}
uint16_t Le16(const std::vector<uint8_t>& s, size_t off) { return static_cast<uint16_t>(s[off] | (s[off + 1] << 8)); }

class KvSector : public ::testing::Test {
 protected:
  void SetUp() override {
    image_ = dir_.File("disk.img");
    // A fresh image per test, so no test sees another's KV sectors.
    BuildClassicDisk(image_, false);
    engine_ = std::make_unique<EngineSession>(std::vector<std::string>{image_});
    ASSERT_EQ(engine_->openCode(), kOk);
  }
  void TearDown() override {
    // Only a handle that Open actually obtained is closed, and closing it must succeed.
    if (handle_ >= 0) { EXPECT_EQ(kvLogClose(handle_), kOk); }
  }
  // The partition starting at start, with a handle on it.
  pi* Open(uint32_t start) {
    // Takes the first partition of disk 0 with that start whose FsKind is 1, and opens a log
    // handle on it.
    for (pi* p : engine_->all(0)) {
      if (p->StartSect == start && p->FsKind == 1) {
        // EXPECT rather than ASSERT, as this helper returns a value; a failed open leaves handle_
        // at -1 and TearDown skips closing it.
        EXPECT_EQ(kvLogOpen(p, &handle_), kOk);
        return p;
      }
    }
    ADD_FAILURE() << "no FAT partition at " << start;
    return nullptr;
  }
  // Reads from the image file directly, not through the engine, so the tests see what actually
  // reached the disk.
  std::vector<uint8_t> Sector(uint64_t absolute) { return ReadBytes(image_, absolute * 512, 512); }

  TempDir dir_;
  std::string image_;
  // Declared before engine_, so it is constructed before the engine session and destroyed after
  // it; UnreadableOrUnwritableSector changes its plan.
  FaultyDisk faulty_;
  std::unique_ptr<EngineSession> engine_;
  int handle_ = -1;
};

TEST_F(KvSector, ConversionKindAtTheLastSectorWithItsStateWords) {
  pi* p = Open(D::kP2Start);
  const uint32_t last = p->NumSects - 1;
  const std::vector<uint8_t> boot = Sector(D::kP2Start);
  // The last sector has to probe as usable before the sector is written.
  ASSERT_EQ(ProbeKvSector(handle_, last, std::vector<uint8_t>(512).data()), kOk);
  KvConversionRecord r{1, 2, 1, 19, 1234, 5678, p->SysType, boot.data()};
  // Fills the buffer with 0xEE so the zero checks below prove that building the sector sets every
  // byte.
  std::vector<uint8_t> kv(512, 0xEE);
  BuildKvConversionSector(kv.data(), r);
  ASSERT_EQ(WriteKvSector(handle_, last, kv.data()), kOk);

  std::vector<uint8_t> s = Sector(D::kP2Start + last);
  EXPECT_EQ(Le32(s, 0x000), 0x2A201A4Cu);
  EXPECT_EQ(Le32(s, 0x004), 1u);
  EXPECT_EQ(Le16(s, 0x008), 1);
  EXPECT_EQ(Le16(s, 0x00A), 2);
  EXPECT_EQ(Le32(s, 0x00C), 0u);
  EXPECT_EQ(Le32(s, 0x010), 1u);
  EXPECT_EQ(Le32(s, 0x014), 19u);
  EXPECT_EQ(Le32(s, 0x018), 1234u);
  EXPECT_EQ(Le32(s, 0x01C), 5678u);
  EXPECT_EQ(s[0x020], 0x01);
  // Offsets 0x21 to 0x53 are 51 bytes: the boot sector's bytes 11 to 61, copied unchanged.
  EXPECT_EQ(std::vector<uint8_t>(s.begin() + 0x21, s.begin() + 0x54),
            std::vector<uint8_t>(boot.begin() + 11, boot.begin() + 62));
  // From 0x54 up to the two final bytes: 510 − 84 = 426 zeros.
  EXPECT_EQ(std::vector<uint8_t>(s.begin() + 0x54, s.begin() + 0x1FE), std::vector<uint8_t>(426, 0));
  EXPECT_EQ(s[0x1FE], 'K');
  EXPECT_EQ(s[0x1FF], 'V');

  // The state words change as the conversion's steps pass; nothing else does.
  SetKvConversionState(kv.data(), 0, 2);
  ASSERT_EQ(WriteKvSector(handle_, last, kv.data()), kOk);
  // Two state changes in a row; only the last one written should remain on disk.
  SetKvConversionState(kv.data(), 0, 1);
  ASSERT_EQ(WriteKvSector(handle_, last, kv.data()), kOk);
  std::vector<uint8_t> after = Sector(D::kP2Start + last);
  EXPECT_EQ(Le16(after, 0x008), 0);
  EXPECT_EQ(Le16(after, 0x00A), 1);
  // Putting the original state words back must give the first sector exactly, proving that no
  // other byte changed.
  after[0x008] = 1;
  after[0x00A] = 2;
  EXPECT_EQ(after, s);

  ASSERT_EQ(ClearKvSector(handle_, last), kOk);
  // Clearing zeros the entire sector, not only the signature.
  EXPECT_EQ(Sector(D::kP2Start + last), std::vector<uint8_t>(512, 0));
}

TEST_F(KvSector, EnlargementKindPastTheCurrentEnd) {
  // The last logical partition has free space after it inside the extended partition.
  pi* p = Open(D::kL6Start);
  // Five cylinders beyond the current end, inside the free space of the extended partition.
  const uint32_t oldSize = p->NumSects, newSize = p->NumSects + 5 * D::kCyl;
  std::vector<uint8_t> hpfsBoot(512);
  // A distinctive pattern, so a copy from the wrong offset would not match.
  for (size_t i = 0; i < hpfsBoot.size(); ++i) hpfsBoot[i] = static_cast<uint8_t>(i * 7 + 1);
  KvEnlargementRecord r{0x07, 7, newSize - 1, oldSize - 3, newSize, hpfsBoot.data()};
  std::vector<uint8_t> kv(512);
  BuildKvEnlargementSector(kv.data(), r);
  const std::vector<uint8_t> built = kv;
  // An ordinary write past the current size is refused.
  EXPECT_EQ(kvLogWrite(handle_, newSize - 1, kv.data(), 1), kInternalError) << "past the partition's end";
  // The new size's last sector is written; the partition's recorded size afterwards must be the
  // old one again.
  ASSERT_EQ(WriteKvSectorPastEnd(handle_, newSize, kv.data()), kOk);
  EXPECT_EQ(p->NumSects, oldSize) << "the size is the old one again";
  EXPECT_EQ(kv, built) << "read back into the same buffer";

  std::vector<uint8_t> s = Sector(uint64_t{D::kL6Start} + newSize - 1);
  EXPECT_EQ(s, built);
  EXPECT_EQ(Le32(s, 0x000), 0x2A201A4Cu);
  EXPECT_EQ(Le32(s, 0x004), 3u);
  EXPECT_EQ(Le16(s, 0x008), 0);
  EXPECT_EQ(s[0x00A], 0x07);
  EXPECT_EQ(s[0x00B], 7);
  EXPECT_EQ(Le32(s, 0x00C), newSize - 1);
  EXPECT_EQ(Le32(s, 0x010), oldSize - 3);
  EXPECT_EQ(Le32(s, 0x014), newSize);
  // The same 51 boot bytes as in the conversion kind, placed at 0x18 here.
  EXPECT_EQ(std::vector<uint8_t>(s.begin() + 0x18, s.begin() + 0x4B),
            std::vector<uint8_t>(hpfsBoot.begin() + 11, hpfsBoot.begin() + 62));
  // From 0x4B to the end: 512 − 75 = 437 zeros, including the last two bytes, which carry letters
  // in the conversion kind.
  EXPECT_EQ(std::vector<uint8_t>(s.begin() + 0x4B, s.end()), std::vector<uint8_t>(437, 0)) << "no letters in kind 3";
}

TEST_F(KvSector, UnreadableOrUnwritableSector) {
  pi* p = Open(D::kP2Start);
  const uint32_t last = p->NumSects - 1;
  std::vector<uint8_t> buffer(512);
  // The fault is keyed by the absolute sector: partition start plus its relative last sector.
  faulty_.plan().badSectors[D::kP2Start + last] = kCrcError;
  EXPECT_EQ(ProbeKvSector(handle_, last, buffer.data()), kKvSectorBad);
  // Once write protection is on, every write path must report it.
  faulty_.plan().writeProtected = true;
  EXPECT_EQ(WriteKvSector(handle_, last, buffer.data()), kWriteProtected);
  EXPECT_EQ(ClearKvSector(handle_, last), kWriteProtected);
  EXPECT_EQ(WriteKvSectorPastEnd(handle_, p->NumSects + 10, buffer.data()), kWriteProtected);
  // A failed past-end write must leave the partition's size as it was.
  EXPECT_EQ(p->NumSects, D::kP2Size);
}

}  // namespace
