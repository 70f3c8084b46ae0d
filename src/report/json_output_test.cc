#include "report/json_output.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "console/record.h"
#include "fonts/font_catalog.h"
#include "fonts/inventory.h"
#include "report/summary.h"
#include "support/json_tree.h"
#include "support/test_platform.h"

namespace velor {
namespace {

using testing::DocumentTree;
using testing::DumpTree;
using testing::SummaryTree;
using testing::TestPlatform;

std::string EveryByte() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  return bytes;
}

// Texts that reach every branch of the string writer: escapes, controls,
// 0x7F, well-formed UTF-8 of every length, ill-formed sequences (stray
// continuation bytes, overlong forms, surrogates, beyond U+10FFFF, lead
// bytes that start nothing, sequences cut short in the middle and at the
// end), and long runs.
const std::vector<std::string>& Texts() {
  static const std::vector<std::string> texts = {
      "",
      "plain",
      "a/b\\c\"d",
      std::string("\0\x01\x08\x09\x0A\x0B\x0C\x0D\x1F\x20\x7E\x7F", 12),
      EveryByte(),
      EveryByte() + EveryByte(),
      std::string(300, 'x') + "\xE2\x82\xAC" + std::string(300, '\\'),
      "a long plain run with \x7F in its middle, and \" and \\ too",
      "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\xEF\xBF\xBF\xC2\x80",
      "\x80\xBF\xC0\xAF\xC1\xBF",
      "\xE0\x80\xAF\xE0\x9F\xBF\xF0\x80\x80\xAF\xF0\x8F\xBF\xBF",
      "\xED\xA0\x80\xED\xBF\xBF\xED\x9F\xBF",
      "\xF4\x90\x80\x80\xF5\x80\x80\x80\xF8\x88\x80\x80\x80\xFE\xFF",
      "\xE2\x82"
      "a\xF0\x9F\x98"
      "b\xC3",
      "\xF0\x9F",
      "\xE2\x82\xC3\xA9\xF0\xC3\xA9",
      "\xC3\xC3\xA9\xE2\xE2\x82\xAC",
  };
  return texts;
}

// Installed fonts, database entries and the classes a catalog gives them.
struct Fixture {
  explicit Fixture(bool withInstalled, bool withBerkeley = true,
                   std::string_view defaultName = {}) {
    if (withInstalled) {
      if (withBerkeley) inventory.Add({0x0202, 0x0000, "Berkeley", "FONTBUF"});
      inventory.Add({0x0A00, 0x0000, "Bitmap \x82\x7F\x01\"\\", "FONTBUF"});
      inventory.Add({0x1003, 0x1000, "Nimbus \xE1\xFF", "FONTBUF"});
      inventory.Add({0x5010, 0x5000, "", "FONTBUF"});
      inventory.Add({0x5011, 0x5000, EveryByte(), "FONTBUF"});
      if (!defaultName.empty()) inventory.SetDefaultFontName(defaultName);
    }
    const std::pair<std::uint16_t, std::string> known[] = {
        {0x2003, "Known \x80\x9B\xFE   "}, {0x3010, ""},         {0x7777, "Quote\"\\\t"},
        {0x2003, "Second entry"},          {0x4011, "\x7F\x7F"}, {0x6A00, "Control\x1B\x0A"}};
    for (const auto& [id, name] : known) {
      ids.push_back(id);
      names.emplace_back("*" + name);
    }
    database = {ids.data(), names.data(), static_cast<int>(ids.size()),
                static_cast<int>(ids.size())};
  }

  // Fonts of every class, with every finder, in their order.
  std::vector<DocumentFont> Fonts(const FontCatalog& catalog) const {
    const std::uint16_t used[] = {0x0202, 0x1003, 0x2003, 0x3010, 0x5010, 0x5011, 0x0A00,
                                  0x7777, 0x4011, 0x6A00, 0x9999, 0x1A00, 0x5003, 0xFFFF};
    std::vector<DocumentFont> fonts;
    for (std::size_t i = 0; i < std::size(used); ++i) {
      fonts.push_back({used[i], catalog.Classify(used[i]), static_cast<std::uint8_t>(i % 3 + 1)});
    }
    return fonts;
  }

  FontInventory inventory;
  std::vector<std::uint16_t> ids;
  std::vector<FixedText<17>> names;
  FontDatabaseTable database;
};

// A document with `text` in every text field.
DocumentResult DocumentWith(const std::string& text, std::vector<DocumentFont> fonts, int kind) {
  DocumentResult result;
  result.hostPath = text;
  result.dosPath = text;
  result.header.kind = kind;
  result.header.longName = text;
  result.header.hasCreator = !text.empty();
  for (std::size_t i = 0; i < 4 && i < text.size(); ++i) result.header.creator[i] = text[i];
  result.fonts = std::move(fonts);
  return result;
}

struct CatalogCase {
  const char* what;
  bool withInstalled;
  bool withBerkeley;
  const char* defaultName;
};

const CatalogCase kCatalogs[] = {
    {"nothing installed: drawn as null", false, false, ""},
    {"Berkeley stands in", true, true, ""},
    {"the default font stands in", true, true, "BITMAP \x82\x7F\x01\"\\"},
    {"a default name that is not installed", true, true, "Missing"},
    {"neither the default font nor Berkeley is installed", true, false, "Missing"},
};

// Every document line and summary line is the library's dump of the same
// tree, with and without ASCII-only output, for fonts of every class and
// texts of every kind.
TEST(JsonOutputTest, LinesAreTheDumpOfTheTree) {
  for (const CatalogCase& c : kCatalogs) {
    SCOPED_TRACE(c.what);
    Fixture fixture(c.withInstalled, c.withBerkeley, c.defaultName);
    const FontCatalog catalog(fixture.inventory, fixture.database);
    TestPlatform platform("/");
    Console console(platform);
    JsonOutput output(console, catalog);
    JsonOutput ascii(console, catalog);
    ascii.set_ascii_only(true);
    Summary summary(catalog);
    EXPECT_EQ(output.SummaryLine(summary), DumpTree(SummaryTree(catalog, summary), false));

    const std::vector<DocumentFont> all = fixture.Fonts(catalog);
    const int kinds[] = {-10, -1, 0, 1, 2, 2147483647, -2147483647 - 1};
    for (std::size_t t = 0; t < Texts().size(); ++t) {
      SCOPED_TRACE("text " + std::to_string(t));
      // No fonts, one font, and all of them, from a different one on for
      // each text.
      for (const std::size_t count : {std::size_t{0}, std::size_t{1}, all.size()}) {
        std::vector<DocumentFont> fonts(all.begin() + static_cast<std::ptrdiff_t>(t % all.size()),
                                        all.end());
        fonts.insert(fonts.end(), all.begin(), all.end());
        fonts.resize(std::min(count, all.size()));
        const DocumentResult result = DocumentWith(Texts()[t], fonts, kinds[t % std::size(kinds)]);
        const nlohmann::json tree = DocumentTree(catalog, result);
        EXPECT_EQ(output.DocumentLine(result), DumpTree(tree, false));
        EXPECT_EQ(ascii.DocumentLine(result), DumpTree(tree, true));
        summary.Add(result);
      }
      // What was left out, by host paths of every kind of text.
      summary.LeaveOut(Texts()[t], static_cast<LeftOutReason>(t % 5));
      if (t % 3 == 0) summary.CountLeftOut(t);
      const nlohmann::json tree = SummaryTree(catalog, summary);
      EXPECT_EQ(output.SummaryLine(summary), DumpTree(tree, false));
      EXPECT_EQ(ascii.SummaryLine(summary), DumpTree(tree, true));
    }
  }
}

// Every string of one or two bytes, and many random strings made of the
// bytes where UTF-8 sequences begin, end or turn ill-formed, written as a
// host path: each is replaced, escaped and copied as the library does.
TEST(JsonOutputTest, HostPathsOfAnyBytesAreWrittenAsTheLibraryWritesThem) {
  Fixture fixture(false);
  const FontCatalog catalog(fixture.inventory, fixture.database);
  TestPlatform platform("/");
  Console console(platform);
  JsonOutput output(console, catalog);
  JsonOutput ascii(console, catalog);
  ascii.set_ascii_only(true);

  const auto check = [&](const std::string& path) {
    DocumentResult result;
    result.hostPath = path;
    const nlohmann::json tree = DocumentTree(catalog, result);
    const std::string expected = DumpTree(tree, false);
    const std::string expectedAscii = DumpTree(tree, true);
    const std::string line = output.DocumentLine(result);
    const std::string asciiLine = ascii.DocumentLine(result);
    if (line == expected && asciiLine == expectedAscii) return true;
    std::string hex;
    for (const char ch : path) hex += " " + std::to_string(static_cast<unsigned char>(ch));
    ADD_FAILURE() << "path bytes:" << hex << "\n  line:     " << line
                  << "\n  expected: " << expected << "\n  ascii:    " << asciiLine
                  << "\n  expected: " << expectedAscii;
    return false;
  };

  for (int a = 0; a < 256; ++a) {
    if (!check(std::string(1, static_cast<char>(a)))) return;
    for (int b = 0; b < 256; ++b) {
      if (!check(std::string{static_cast<char>(a), static_cast<char>(b)})) return;
    }
  }
  const unsigned char alphabet[] = {0x00, 0x0A, 0x1F, 0x22, 0x2F, 0x41, 0x5C, 0x7F, 0x80,
                                    0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF,
                                    0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3,
                                    0xF4, 0xF5, 0xF7, 0xF8, 0xFE, 0xFF};
  // Short strings of those bytes only, and longer ones of mostly plain
  // letters with one of them here and there, at every place of a word of
  // eight.
  std::mt19937 random(20261225);
  for (int n = 0; n < 40000; ++n) {
    const bool mostlyPlain = n % 2 == 1;
    std::string path(random() % (mostlyPlain ? 40 : 12), '\0');
    for (char& ch : path) {
      ch = mostlyPlain && random() % 8 != 0
               ? static_cast<char>('a' + random() % 26)
               : static_cast<char>(alphabet[random() % std::size(alphabet)]);
    }
    if (!check(path)) return;
  }
}

// Lines written one after another through the console are the lines as
// texts, each ended, also when a shorter line follows a longer one.
TEST(JsonOutputTest, WrittenLinesAreTheTextsEachEnded) {
  Fixture fixture(true);
  const FontCatalog catalog(fixture.inventory, fixture.database);
  TestPlatform platform("/");
  platform.terminal = false;
  Console console(platform);
  JsonOutput output(console, catalog);
  Summary summary(catalog);
  std::string expected;
  for (const std::string& text : {Texts()[5], Texts()[1], Texts()[0], Texts()[12]}) {
    const DocumentResult result = DocumentWith(text, fixture.Fonts(catalog), 1);
    output.WriteDocument(result);
    summary.Add(result);
    expected += output.DocumentLine(result) + "\n";
  }
  output.WriteSummary(summary);
  expected += output.SummaryLine(summary) + "\n";
  console.Finish();
  EXPECT_FALSE(console.failed());
  EXPECT_EQ(platform.console, expected);
}

}  // namespace
}  // namespace velor
