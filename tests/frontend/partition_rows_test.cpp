/*
 * Tests the front end's partition rows against a fake engine: thousands grouping and megabyte
 * texts, each row's kind name and status, numbering that skips extended boot records, space before
 * each entry, lookups by index and by pi, label handling, disk counts, sizes and letters, and how
 * an empty or failing disk list reaches the display. The fixture resets the fake and the current
 * disk and partition before each test, and rows are filled into memory poisoned with 0x5A so that
 * any field left unset shows.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "frontend/partition_rows.h"
#include "frontend/selection.h"
#include "tests/frontend/shown_messages.h"
#include "tests/support/fake_engine.h"

namespace {

class PartitionRows : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFake();
    CurrentDisk = 1;
    CurrentPartition = 1;
  }
  // Null is passed for the pi out-parameter, which is allowed when only the row is wanted.
  RowInfo Row(uint16_t disk, uint16_t index) {
    RowInfo row;
    std::memset(&row, 0x5A, sizeof row);
    EXPECT_EQ(GetPartitionRow(disk, index, nullptr, &row), 0) << index;
    return row;
  }
};

// Commas go only into the part before the decimal point, counted from its right: "1234567.8" gives
// "1,234,567.8", while "999.9" and "100.0" stay as they are.
TEST(GroupThousands, GroupsTheIntegerPart) {
  struct Case {
    const char* In;
    const char* Out;
  } cases[] = {
      {"", ""},         {"12", "12"},           {"999.9", "999.9"},         {"1000", "1,000"},
      {"1234", "1,234"}, {"123456", "123,456"}, {"1234567.8", "1,234,567.8"}, {"100.0", "100.0"},
      {"4294967295", "4,294,967,295"},          {"18446744073709551615", "18,446,744,073,709,551,615"},
  };
  for (const Case& c : cases) EXPECT_EQ(GroupThousands(c.In), c.Out) << c.In;
}

// At 2048 sectors per megabyte the value rounds up to a tenth: 2049 sectors are 1.0005 MB, shown
// 1.1; 205 are 0.1001, shown 0.2; 60417 are just over 29.5, shown 29.6.
TEST(MegabyteText, RoundsUpToTheNextTenth) {
  struct Case {
    uint64_t Sectors;
    const char* Text;
  } cases[] = {
      {0, "0.0"},          {1, "0.1"},          {2048, "1.0"},       {2049, "1.1"},
      {204, "0.1"},        {205, "0.2"},        {2097151, "1,024.0"}, {60417, "29.6"},
      {4294967295u, "2,097,152.0"},
  };
  for (const Case& c : cases) EXPECT_EQ(MegabyteText(c.Sectors), c.Text) << c.Sectors;
}

TEST_F(PartitionRows, KindNamesAndStatusTexts) {
  DiskInfo* d = Fake().AddDisk(1000, 16, 63);
  struct Case {
    uint8_t Kind;
    uint8_t Flags;
    const char* KindName;
    const char* Status;
  } cases[] = {
      {kKindUnknown, 0, "Unknown", "Primary"},
      {kKindFat, kPiActive, "FAT", "Primary,Bootable"},
      {kKindXenix, 0, "XENIX", "Primary"},
      {kKindNtfs, kPiCheckFailed, "NTFS", "Check Failed"},
      {kKindHpfs, kPiActive | kPiCheckFailed | kPiUnformatted, "HPFS", "Unformatted"},
      {kKindBootManager, 0, "Boot Manager", "Primary"},
      {kKindInProgress, 0, "KV", "Primary"},
      {0x0B, kPiLogical, "Type 0B", "Logical"},
      {0x83, kPiLogical | kPiActive, "Type 83", "Logical,Bootable"},
      {kKindFree, kPiLogical, "Free Space", "Logical"},
      {kKindExtended, 0, "Extended", "Primary"},
  };
  // Entries are laid end to end from sector 63, 1008 sectors each, so the rows come back numbered
  // from 1 in the order they were added.
  uint32_t start = 63;
  for (const Case& c : cases) {
    Fake().AddPi(d, c.Kind, start, 1008, c.Flags);
    start += 1008;
  }
  uint16_t index = 1;
  for (const Case& c : cases) {
    RowInfo row = Row(1, index++);
    EXPECT_STREQ(row.KindName, c.KindName);
    EXPECT_STREQ(row.Status, c.Status) << c.KindName;
    // Logical is 1 exactly when kPiLogical is set, whatever the other flags.
    EXPECT_EQ(row.Logical, (c.Flags & kPiLogical) ? 1 : 0);
  }
}

TEST_F(PartitionRows, NumberingSkipsExtendedBootRecordsAndSpaceBeforeFollowsFreeAreas) {
  DiskInfo* d = Fake().AddDisk(100, 16, 63);
  pi* free0 = Fake().AddPi(d, kKindFree, 63, 945);
  Fake().AddPi(d, kKindFat, 1008, 2016, kPiActive, 'C', "SYSTEM", 0xF8);
  pi* ext = Fake().AddPi(d, kKindExtended, 3024, 10080);
  Fake().AddPi(d, kKindEpbr, 3024, 63, kPiLogical);
  pi* logical = Fake().AddPi(d, kKindFat, 3087, 1953, kPiLogical, 'D', "LOGIC");
  Fake().AddPi(d, kKindFree, 5040, 1008, kPiLogical);
  Fake().AddPi(d, kKindEpbr, 6048, 63, kPiLogical);
  Fake().AddPi(d, kKindFat, 6111, 945, kPiLogical, 'E');
  // Six rows: the two extended boot records are not counted, while the extended partition and both
  // free areas are.
  EXPECT_EQ(CountPartitions(1), 6);

  EXPECT_EQ(Row(1, 1).SpaceBefore, 0u);
  // The FAT entry right after the leading free area reports that area's 945 sectors.
  EXPECT_EQ(Row(1, 2).SpaceBefore, free0->NumSects);
  EXPECT_EQ(Row(1, 3).SpaceBefore, 0u);
  // A free area with an extended boot record between it and the entry does not count.
  EXPECT_EQ(Row(1, 6).SpaceBefore, 0u);

  pi* found = nullptr;
  // Null for the row fetches only the pi, by the same numbering that CountPartitions uses, so
  // index 4 is the first logical partition.
  ASSERT_EQ(GetPartitionRow(1, 4, &found, nullptr), 0);
  EXPECT_EQ(found, logical);
  RowInfo row = Row(1, 4);
  EXPECT_EQ(row.DriveLetter, 'D');
  EXPECT_STREQ(row.Label, "LOGIC");
  // 1953 sectors are about 0.95 MB, rounded up to 1.0.
  EXPECT_STREQ(row.SizeMb, "1.0");

  // FindPartitionIndex sets CurrentPartition to the pi's row number.
  FindPartitionIndex(ext);
  EXPECT_EQ(CurrentPartition, 3);
  FindPartitionIndex(logical);
  EXPECT_EQ(CurrentPartition, 4);
  pi gone{};
  // A pi that is not on the disk leaves CurrentPartition at its last value.
  FindPartitionIndex(&gone);
  EXPECT_EQ(CurrentPartition, 4);
}

TEST_F(PartitionRows, AnIndexPastTheListFillsNothing) {
  DiskInfo* d = Fake().AddDisk(100, 16, 63);
  Fake().AddPi(d, kKindFat, 63, 945);
  RowInfo row;
  std::memset(&row, 0x5A, sizeof row);
  pi* p = nullptr;
  EXPECT_NE(GetPartitionRow(1, 2, &p, &row), 0);
  EXPECT_NE(GetPartitionRow(2, 1, &p, &row), 0);
  EXPECT_EQ(p, nullptr);
  // A failing call writes neither out-parameter: p stays null and the row keeps its 0x5A fill.
  EXPECT_EQ(row.Logical, 0x5A);
  EXPECT_EQ(CountPartitions(2), 0);
  EXPECT_EQ(CountPartitions(0), 0);
}

TEST_F(PartitionRows, LabelsAreBoundedAndKeptVerbatim) {
  DiskInfo* d = Fake().AddDisk(100, 16, 63);
  pi* p = Fake().AddPi(d, kKindFat, 63, 945, 0, 'C');
  // The row's label stops after 11 characters even with no terminator in the source.
  std::memset(p->Label, 'L', sizeof p->Label);  // no terminator at all
  pi* q = Fake().AddPi(d, kKindFat, 1008, 1008, 0, 'D', "PAY$%s%n");
  pi* r = Fake().AddPi(d, kKindFat, 2016, 1008, 0, 'E', "A\x1b[2JB");
  (void)q;
  (void)r;
  EXPECT_STREQ(Row(1, 1).Label, "LLLLLLLLLLL");
  // Format directives come back as plain characters.
  EXPECT_STREQ(Row(1, 2).Label, "PAY$%s%n");
  // The escape byte comes back as '?'.
  EXPECT_STREQ(Row(1, 3).Label, "A?[2JB");
}

TEST_F(PartitionRows, DisksAreCountedAlongTheChain) {
  DiskInfo* a = Fake().AddDisk(1000, 255, 63);
  Fake().AddPi(a, kKindFat, 63, 945, 0, 'C');
  Fake().AddPi(a, kKindHpfs, 1008, 945, 0, '#');
  Fake().AddPi(a, kKindFat, 2016, 945, kPiLogical, 'D');
  Fake().AddPi(a, kKindEpbr, 3000, 945, kPiLogical, 'Q');  // never listed, so never shown
  DiskInfo* b = Fake().AddDisk(200, 16, 63);
  Fake().AddPi(b, kKindFree, 63, 945);
  ShownMessages shown;
  EXPECT_EQ(CountDisks(), 2);
  // 255 heads count as 127.
  EXPECT_EQ(DiskSizeMb(1), 1000u * 127 * 63 / 1000);
  EXPECT_EQ(DiskSizeMb(2), 100u);
  EXPECT_EQ(DiskSizeMb(3), 0u);
  // Only C: and D: are listed: the '#' letter is not shown, and the boot record is never listed.
  EXPECT_EQ(DiskLetters(1), "  C:, D:");
  // A disk holding only free space answers a single space.
  EXPECT_EQ(DiskLetters(2), " ");
  EXPECT_EQ(shown.Text(), "");
}

TEST_F(PartitionRows, AnEmptyChainIsNoDiskFoundNeverErrorZero) {
  ShownMessages shown;
  EXPECT_EQ(CountDisks(), 0);
  EXPECT_EQ(shown.Text(), "950: Unable to detect any disk drives\n");
  // A missing disk answers 950, never 0, so a caller cannot take the empty chain for success.
  EXPECT_EQ(GetPartitionRow(1, 1, nullptr, nullptr), 950);
}

TEST_F(PartitionRows, AFailingDiskListIsShownByEachWalk) {
  Fake().AddDisk(100, 16, 63);
  // Every disk-list call of the fake now fails with 20.
  Fake().ListResult = 20;
  ShownMessages shown;
  EXPECT_EQ(CountPartitions(1), 0);
  EXPECT_EQ(DiskLetters(1), " ");
  const std::string message = "20: The library or the partition is not open\n";
  // Each walk shows the failure itself, so it appears twice, and the walks answer 0 and " ".
  EXPECT_EQ(shown.Text(), message + message);
}

}  // namespace
