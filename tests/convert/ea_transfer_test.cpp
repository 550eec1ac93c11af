// The attribute sets of "EA DATA. SF" on their way to HPFS: every size of a set is checked against the set
// before anything is written, and a conversion meets a malformed set before its first write.
#include <gtest/gtest.h>

#include "engine/api/result_codes.h"
#include "engine/convert/convert_ea.h"
#include "tests/convert/convert_fixtures.h"
#include "tests/support/fat_fixtures.h"
#include "tests/support/raw_fat.h"

namespace {

// A record as "EA DATA. SF" holds it: 26 header bytes, the list size with its own 4 bytes, the list.
std::vector<uint8_t> Record(const std::vector<uint8_t>& list, int64_t sizeAdjust = 0) {
  std::vector<uint8_t> r(26, 0);
  const uint32_t size = static_cast<uint32_t>(static_cast<int64_t>(list.size()) + 4 + sizeAdjust);
  for (int i = 0; i < 4; ++i) r.push_back(static_cast<uint8_t>(size >> (8 * i)));
  r.insert(r.end(), list.begin(), list.end());
  return r;
}

TEST(EaSetParsing, WellFormedSetsSplitIntoTheirAttributes) {
  const std::vector<uint8_t> list = EaList({{"UID", {1, 2}}, {".LONGNAME", std::vector<uint8_t>(300, 'x'), 0x80},
                                           {"EMPTY", {}}});
  const std::vector<uint8_t> record = Record(list);
  std::vector<EaItem> items;
  ASSERT_EQ(ParseEaSet(record.data(), static_cast<uint32_t>(record.size()), &items), kOk);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(items[1].Name), items[1].NameLength), ".LONGNAME");
  EXPECT_EQ(items[1].ValueLength, 300);
  EXPECT_EQ(items[1].Flags, 0x80);
  EXPECT_EQ(items[2].ValueLength, 0);
  const std::vector<uint8_t> empty = Record({});
  ASSERT_EQ(ParseEaSet(empty.data(), 30, &items), kOk);
  EXPECT_TRUE(items.empty());
}

TEST(EaSetParsing, EverySizeIsCheckedAgainstTheSet) {
  const std::vector<uint8_t> good = EaList({{"UID", {1, 2}}, {"GID", {3, 4}}});
  struct Case {
    const char* what;
    std::vector<uint8_t> record;
  };
  std::vector<uint8_t> longName = good;
  longName[1] = 200;  // the name runs past the list
  std::vector<uint8_t> longValue = good;
  longValue[2] = 0xFF;  // the value runs past the list
  std::vector<uint8_t> noZero = good;
  noZero[4 + 3] = 'X';  // no zero byte behind the name
  std::vector<uint8_t> cutHead = good;
  cutHead.resize(good.size() - 7 + 2);  // a second entry whose head is cut
  const std::vector<Case> cases = {
      {"list size below its own 4 bytes", Record(good, -static_cast<int64_t>(good.size()) - 2)},
      {"list size past the record", Record(good, 1)},
      {"name past the list", Record(longName)},
      {"value past the list", Record(longValue)},
      {"name without its zero byte", Record(noZero)},
      {"entry head cut", Record(cutHead)},
      {"record shorter than its header", std::vector<uint8_t>(20, 0)},
  };
  for (const Case& c : cases) {
    std::vector<EaItem> items;
    EXPECT_EQ(ParseEaSet(c.record.data(), static_cast<uint32_t>(c.record.size()), &items), kEaInvalid) << c.what;
  }
}

// Every form an attribute list takes on HPFS: inside the fnode, one run of sectors, an allocation sector of
// leaves, a node over leaf sectors, and values in sectors of their own; the engine's check walks them all.
TEST(EaConversion, EveryFormOfAListChecksClean) {
  TempDir dir;
  FatDisk disk = MakeFatDisk(dir.File("forms.img"), 8, 12, 0x01, "FORMS", "-s 4");
  MtoolsScript s(disk, dir);
  for (const char* name : {"::/INSIDE.TXT", "::/ONERUN.TXT", "::/LEAVES.TXT", "::/NODE.TXT"}) s.Put(name, name);
  s.Command("mmd", "::/DIR");
  s.Run();
  std::vector<EaSpec> padding;
  for (int i = 0; i < 200; ++i) padding.push_back({"PAD." + std::to_string(i), std::vector<uint8_t>(120, 'p')});
  std::vector<EaSpec> leaves(padding.begin(), padding.begin() + 20);
  leaves.push_back({"VALUE", std::vector<uint8_t>(1024, 'v'), 0x80});
  AttachEas(disk,
            {{"INSIDE  TXT", 1}, {"ONERUN  TXT", 2}, {"LEAVES  TXT", 3}, {"NODE    TXT", 4}, {"DIR        ", 5}},
            {{1, EaList({{"UID", {1, 0}}, {"MODE", {0x80, 0x81}, 0x80}})},
             {2, EaList({{"A", std::vector<uint8_t>(128, 'a')}, {"B", std::vector<uint8_t>(120, 'b')},
                         {"C", std::vector<uint8_t>(100, 'c')}})},
             {3, EaList(leaves)},
             {4, EaList(padding)},
             {5, EaList({{"BIG", std::vector<uint8_t>(5000, 'x')}})}});
  std::string log;
  ASSERT_EQ(ConvertOnImage(disk.image, 0, &log), kOk) << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
  EXPECT_EQ(CheckConvertedVolume(disk.image), kOk);
}

// A claimed set whose value runs past its list: the conversion answers 1000 before its first write and the
// image stays as it was, byte for byte.
TEST(EaConversion, MalformedSetStopsTheConversionBeforeAnyWrite) {
  TempDir dir;
  FatDisk disk = MakeFatDisk(dir.File("bad-ea.img"), 8, 12, 0x01, "BADEA", "-s 4");
  MtoolsScript s(disk, dir);
  s.Put("::/README.TXT", PatternContent("readme", 300));
  s.Command("mmd", "::/DOCS");
  s.Run();
  std::vector<uint8_t> broken = EaList({{"UID", {1, 2}}});
  broken[2] = 40;
  AttachEas(disk, {{"README  TXT", 1}, {"DOCS       ", 2}}, {{1, EaList({{"GID", {5, 0}}})}, {2, broken}});
  const std::string digest = FileDigest(disk.image);
  EXPECT_EQ(ConvertOnImage(disk.image), kEaInvalid);
  EXPECT_EQ(FileDigest(disk.image), digest);
}

// A set that no entry claims is an error of the FAT volume: the first check finds it (1002) and the
// conversion writes nothing.
TEST(EaConversion, OrphanSetIsRefusedByTheFirstCheck) {
  TempDir dir;
  FatDisk disk = MakeFatDisk(dir.File("orphan.img"), 8, 12, 0x01, "ORPHAN", "-s 4");
  MtoolsScript s(disk, dir);
  s.Put("::/README.TXT", PatternContent("readme", 300));
  s.Run();
  AttachEas(disk, {{"README  TXT", 1}}, {{1, EaList({{"UID", {1, 0}}})}, {2, EaList({{"GID", {5, 0}}})}});
  const std::string digest = FileDigest(disk.image);
  EXPECT_EQ(ConvertOnImage(disk.image), 1002);
  EXPECT_EQ(FileDigest(disk.image), digest);
}

}  // namespace
