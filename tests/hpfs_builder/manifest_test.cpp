/*
 * Checks the manifest's text form: a listing with odd path bytes and one entry of each type
 * survives FormatManifest and ParseManifest unchanged, and ManifestDifferences reports each kind
 * of difference and ignores times and directory sizes when asked.
 */
#include "tests/hpfs_builder/manifest.h"

#include <gtest/gtest.h>

namespace sorvane::hpfs_builder {
namespace {

TEST(Manifest, RoundTripsOddNamesAndEveryType) {
  Manifest m;
  m.volume = {16384, 9000, 50, 47};
  m.entries = {
      {".", 'd', 4096, 040755, 0, 0, 981173106, "", ""},
      {"caf\x82 %1/\xff name", 'f', 513, 0100640, 1000, 100, 5, std::string(64, 'a'), ""},
      {"link", 'l', 7, 0120777, 0, 0, 5, "", "a b/\x90"},
  };
  // Parsing sorts by path; these entries are already in that order ('.' < 'c' < 'l'), so the
  // indexes match.
  Manifest back = ParseManifest(FormatManifest(m));
  EXPECT_EQ(back.volume, m.volume);
  ASSERT_EQ(back.entries.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(back.entries[i], m.entries[i]) << i;
  EXPECT_EQ(ManifestDifferences(m, back), "");
  EXPECT_EQ(back.Directories(), 1u);
  EXPECT_EQ(back.Files(), 2u);
  EXPECT_EQ(back.FileBytes(), 513u);
}

TEST(Manifest, NamesEveryDifference) {
  Manifest a, b;
  a.entries = {{"x", 'f', 1, 0100644, 0, 0, 1, "aa", ""}, {"y", 'd', 2048, 040755, 0, 0, 1, "", ""}};
  b = a;
  b.entries[0].sha256 = "bb";
  b.entries[1].size = 4096;
  b.entries[1].mtime = 2;
  b.entries.push_back({"z", 'f', 0, 0100644, 0, 0, 1, "cc", ""});
  std::string d = ManifestDifferences(a, b);
  EXPECT_NE(d.find("differs: expected f x"), std::string::npos) << d;
  EXPECT_NE(d.find("differs: expected d y"), std::string::npos) << d;
  EXPECT_NE(d.find("unexpected: z"), std::string::npos) << d;
  b.entries.pop_back();
  b.entries[0].sha256 = "aa";
  EXPECT_EQ(ManifestDifferences(a, b, {.times = false, .directorySizes = false}), "");
  // A non-numeric size throws from std::stoull, hence std::exception rather than
  // std::runtime_error.
  EXPECT_THROW(ParseManifest("f name size=x\n"), std::exception);
  EXPECT_THROW(ParseManifest("q name size=1\n"), std::runtime_error);
}

}  // namespace
}  // namespace sorvane::hpfs_builder
