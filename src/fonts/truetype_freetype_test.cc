/*
 * Runs ReadTrueTypeFacts with a real FreeType library on font files from the test data directory.
 * The names it reads are compared through TrueTypeNameOf, so the reader and the naming rules are
 * tested together. A second test gives it bytes that FreeType cannot open.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fonts/freetype_library.h"
#include "fonts/truetype_facts.h"
#include "fonts/truetype_font.h"

namespace velor {
namespace {

// A file that cannot be opened gives an empty vector, so the callers assert that there are bytes
// before they use them.
std::vector<std::uint8_t> FixtureBytes(const std::string& name) {
  std::ifstream in(std::string(VELOR_TEST_DATA_DIR) + "/fonts/" + name, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(ReadTrueTypeFacts, ReadsTheTablesOfGeneratedFonts) {
  struct Case {
    const char* file;
    std::uint16_t os2Version;
    std::int16_t familyClass;
    std::uint8_t proportion;
    std::uint16_t maxPoints;
    bool unicodeMap;
    std::optional<std::string> family, style;
  };
  // Cafe.ttf must give the single byte E9, and MacFirst.ttf shows that the records keep their
  // table order. GermanOnly.ttf is readable but has neither name in a language the system takes.
  const Case cases[] = {
      {"NimbusSans-Bold.ttf", 4, 0x0800, 0, 3, true, "Nimbus Sans", "Bold"},
      {"Cafe.ttf", 4, 0x0800, 9, 3, true, "Caf\xE9", "Regular"},
      {"MacFirst.ttf", 4, 0x0100, 0, 3, true, "MacFirst", "Regular"},
      {"OldOs2.ttf", 1, 0x0800, 0, 3, true, "Old Table", "Regular"},
      {"MacMapOnly.ttf", 4, 0x0800, 0, 3, false, "Mac Map", "Regular"},
      {"ManyPoints.ttf", 4, 0x0800, 0, 751, true, "Many Points", "Regular"},
      {"NoStyle.ttf", 4, 0x0800, 0, 3, true, "No Style", std::nullopt},
      {"GermanOnly.ttf", 4, 0x0800, 0, 3, true, std::nullopt, std::nullopt},
  };
  FreeTypeLibrary library;
  const FreeTypeApi* api = library.Api();
  // An assertion, not an expectation, since the pointer is dereferenced below.
  ASSERT_NE(api, nullptr);
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> bytes = FixtureBytes(c.file);
    ASSERT_FALSE(bytes.empty()) << c.file;
    TrueTypeFacts facts;
    ASSERT_EQ(ReadTrueTypeFacts(*api, bytes.data(), bytes.size(), facts), 0) << c.file;
    EXPECT_TRUE(facts.hasOs2) << c.file;
    EXPECT_EQ(facts.os2Version, c.os2Version) << c.file;
    EXPECT_EQ(facts.familyClass, c.familyClass) << c.file;
    EXPECT_EQ(facts.panose[3], c.proportion) << c.file;
    EXPECT_EQ(facts.maxPoints, c.maxPoints) << c.file;
    // Each of the listed fonts has two glyphs, so the number is not a column of the table.
    EXPECT_EQ(facts.numGlyphs, 2) << c.file;
    EXPECT_EQ(facts.hasUnicodeMap, c.unicodeMap) << c.file;
    EXPECT_EQ(TrueTypeNameOf(facts, 1), c.family) << c.file;
    EXPECT_EQ(TrueTypeNameOf(facts, 2), c.style) << c.file;
  }
}

TEST(ReadTrueTypeFacts, RefusesBytesThatAreNoFont) {
  std::vector<std::uint8_t> bytes = FixtureBytes("Gothic.ttf");
  ASSERT_FALSE(bytes.empty());
  // The 20 bytes hold the 12-byte header and half of the first 16-byte directory entry, so this
  // input starts like a font but has no complete table entry.
  const std::vector<std::vector<std::uint8_t>> inputs = {
      {},
      std::vector<std::uint8_t>(300, 'x'),
      std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 20),
  };
  FreeTypeLibrary library;
  const FreeTypeApi* api = library.Api();
  ASSERT_NE(api, nullptr);
  for (const auto& input : inputs) {
    TrueTypeFacts facts;
    EXPECT_EQ(ReadTrueTypeFacts(*api, input.data(), input.size(), facts), kTrueTypeUnreadable)
        << input.size() << " bytes";
  }
}

}  // namespace
}  // namespace velor
