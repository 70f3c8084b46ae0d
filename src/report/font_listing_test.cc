/*
 * Checks the listing as text and as JSON by running it against a TestPlatform and comparing the
 * captured console output. Sample builds the inventory, List writes it through a Console and
 * returns the raw bytes, and Lines splits these for comparison. Paging is off throughout, and one
 * test calls FontListingLine directly.
 */
#include "report/font_listing.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_platform.h"

namespace velor {
namespace {

using testing::TestPlatform;

// The fonts are added out of order, so the expected lines also prove the sorting. Without
// Berkeley, the default font 0202 is one that is not installed.
FontInventory Sample(bool withBerkeley) {
  FontInventory inventory;
  if (withBerkeley) inventory.Add({0x0202, 0x0000, "Berkeley", "FONTBUF", FontSource::kFontCache});
  inventory.Add({0x5200, 0x5000, "Nimbus Sans", "NIMBUS~1.TTF", FontSource::kTrueType});
  inventory.Add({0x1000, 0x1000, "Nimbus Roman No9 L", "ROMAN.FNT", FontSource::kFontFile});
  // The hex escape ends at "n" because that is no hex digit; a letter from a to f there would be
  // drawn into it.
  inventory.Add({0x0A01, 0x0000, "Gr\x81n", "GRUEN.FNT", FontSource::kFontFile});
  inventory.AddRefused({"OLD.TTF", RefusalReason::kOs2Table, {}});
  return inventory;
}

// The blanks behind the path check that the heading trims them. `counter` belongs to the caller,
// who can check it afterwards.
std::string List(const FontInventory& inventory, Language language, bool json, LineCount& counter) {
  TestPlatform platform;
  {
    Console console(platform);
    EXPECT_TRUE(
        WriteFontListing(console, counter, false, language, "C:\\GEOWORKS   ", inventory, json));
    // Finish and the end of the block come before the output is read, so the Console is done with
    // it by then.
    console.Finish();
  }
  return platform.console;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // getline splits at the line feed, so a carriage return before it is removed here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Nothing installed, but a TrueType file refused: the listing says both.
TEST(WriteFontListing, NamesRefusedFilesAlsoWhenNothingIsInstalled) {
  FontInventory inventory;
  inventory.AddRefused({"BIG.TTF", RefusalReason::kTooManyGlyphs, {}});
  LineCount counter = 0;
  const std::vector<std::string> lines = Lines(List(inventory, Language::kEnglish, false, counter));
  // Three lines also mean that no default font is named; the assertion guards the indexing below.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Installed fonts in C:\\GEOWORKS:");
  EXPECT_EQ(lines[1], "No fonts are installed.");
  // The first 30 characters end with the file name, which leaves the wording of the reason open.
  EXPECT_EQ(lines[2].substr(0, 30), "Not taken by GeoWorks: BIG.TTF");
}

TEST(WriteFontListing, ListsFontsByIdentifierThenRefusedFilesAndTheDefaultFont) {
  LineCount counter = 0;
  const std::vector<std::string> english =
      Lines(List(Sample(true), Language::kEnglish, false, counter));
  const std::vector<std::string> expected = {
      "Installed fonts in C:\\GEOWORKS:",
      "0202  bitmap      Berkeley              FONTBUF",
      "0A01  bitmap      Gr\x81n                  GRUEN.FNT",
      "1000  Nimbus      Nimbus Roman No9 L    ROMAN.FNT",
      "5200  TrueType    Nimbus Sans           NIMBUS~1.TTF",
      "Not taken by GeoWorks: OLD.TTF (OS/2 table missing or below version 2)",
      "Default font: 0202 Berkeley",
  };
  EXPECT_EQ(english, expected);
  // The heading counts as well: one heading, four fonts, one refused file and the default font
  // make 7.
  EXPECT_EQ(counter, static_cast<LineCount>(expected.size()));

  // The counter runs on across listings unless it is reset.
  counter = 0;
  const std::vector<std::string> german =
      Lines(List(Sample(false), Language::kGerman, false, counter));
  ASSERT_EQ(german.size(), 6u);
  EXPECT_EQ(german.front(), "Installierte Fonts in C:\\GEOWORKS:");
  EXPECT_EQ(german[1], "0A01  Bitmap      Gr\x81n                  GRUEN.FNT");
  EXPECT_EQ(german.back(), "Standardfont: 0202 Berkeley (nicht installiert)");
}

TEST(WriteFontListing, LongNamesStayWhole) {
  // The name is longer than its 22 columns, so a single blank parts it from the source and nothing
  // is cut.
  InstalledFont font{0x5123, 0x5000, "A TrueType Family Name Of Length 38", "LONG.TTF",
                     FontSource::kTrueType};
  EXPECT_EQ(FontListingLine(font, Language::kEnglish),
            "5123  TrueType    A TrueType Family Name Of Length 38 LONG.TTF");
}

TEST(WriteFontListing, JsonLinesAreAsciiObjects) {
  LineCount counter = 0;
  const std::vector<std::string> lines =
      Lines(List(Sample(false), Language::kGerman, true, counter));
  ASSERT_EQ(lines.size(), 5u);  // three fonts, the refused file, the default font
  for (const std::string& line : lines) {
    // Where char is signed, a byte from 0x80 up is negative and would pass without the cast.
    for (char c : line) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << line;
  }
  const auto first = nlohmann::json::parse(lines[0]);
  // Parsing undoes the escape of "ü" and ignores the order of the keys. "bitmap" is the English
  // maker, although the run is German.
  EXPECT_EQ(first,
            nlohmann::json::parse(R"({"kind":"font","id":"0A01","maker":"bitmap","name":"Grün",)"
                                  R"("source":"GRUEN.FNT"})"));
  EXPECT_EQ(nlohmann::json::parse(lines[2])["maker"], "TrueType");
  EXPECT_EQ(nlohmann::json::parse(lines[3]),
            nlohmann::json::parse(R"({"kind":"refused","source":"OLD.TTF",)"
                                  R"("reason":"OS/2 table missing or below version 2"})"));
  // "installed" is false because Sample(false) leaves Berkeley out; the inventory still knows its
  // name.
  EXPECT_EQ(nlohmann::json::parse(lines[4]),
            nlohmann::json::parse(
                R"({"kind":"default","id":"0202","name":"Berkeley","installed":false})"));
}

// Comparing the whole list also shows that an inventory without fonts gets no default font line.
TEST(WriteFontListing, AnEmptyInventorySaysSo) {
  LineCount counter = 0;
  EXPECT_EQ(
      Lines(List(FontInventory(), Language::kEnglish, false, counter)),
      (std::vector<std::string>{"Installed fonts in C:\\GEOWORKS:", "No fonts are installed."}));
}

}  // namespace
}  // namespace velor
