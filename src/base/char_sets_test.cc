#include "base/char_sets.h"

#include <gtest/gtest.h>

namespace velor {
namespace {

TEST(CodePage, ConvertsTheUpperHalfAndKeepsControlBytes) {
  struct Case {
    std::string_view cp437;
    std::string_view utf8;
  };
  const Case cases[] = {
      {"plain ASCII", "plain ASCII"},
      {"\x84\x94\x81\xE1", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F"},  // ä ö ü ß
      {"\x8E\x99\x9A", "\xC3\x84\xC3\x96\xC3\x9C"},              // Ä Ö Ü
      {"\xC9\xCD\xBB", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"},  // box drawing
      {"\xFF", "\xC2\xA0"},                                      // no-break space
      {"\x7F", "\xE2\x8C\x82"},                                  // house
      {std::string_view("\r\n\t\x0C\x08\x1A\x01", 7),
       std::string_view("\r\n\t\x0C\x08\x1A\x01", 7)},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendCp437AsUtf8(out, c.cp437);
    EXPECT_EQ(out, c.utf8);
  }
}

}  // namespace
// The GeoWorks character set (Include/char.def of the platform): a few
// characters of each kind, as Unicode and as code page 437.
TEST(GeosCharacters, AreTheirOwnCharactersAndTheNearestInTheCodePage) {
  const struct {
    unsigned char geos;
    char32_t unicode;
    unsigned char cp437;
  } cases[] = {
      {'A', U'A', 'A'},        {0x80, U'\u00C4', 0x8E},  // A with diaeresis
      {0x9F, U'\u00FC', 0x81},                           // u with diaeresis
      {0xA7, U'\u00DF', 0xE1},                           // sharp s
      {0xD1, U'\u2014', '-'},                            // em dash
      {0xD0, U'\u2013', '-'},                            // en dash
      {0xD5, U'\u2019', '\''},                           // right single quotation mark
      {0x83, U'\u00C9', 0x90},                           // E with acute
      {0xE7, U'\u00C1', 'A'},   // A with acute: the code page has no capital
      {0xDB, U'\u00A4', '?'},   // the currency sign
      {0xDE, U'\u00FD', 'y'},   // y with acute
      {0xF0, U'\uFFFD', '?'},   // the GeoWorks logo
      {0xCA, U'\u00A0', 0xFF},  // no-break space
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UnicodeOfGeos(c.geos), c.unicode) << static_cast<int>(c.geos);
    EXPECT_EQ(static_cast<unsigned char>(Cp437OfGeos(c.geos)), c.cp437) << static_cast<int>(c.geos);
  }
}

// Where the code page has a GeoWorks character, the code page form is that
// very character, never a near one.
TEST(GeosCharacters, TheCodePageFormIsExactWhereItCanBe) {
  for (int b = 0x80; b < 0x100; ++b) {
    const int exact = Cp437OfUnicode(UnicodeOfGeos(static_cast<unsigned char>(b)));
    if (exact >= 0) {
      EXPECT_EQ(static_cast<unsigned char>(Cp437OfGeos(static_cast<unsigned char>(b))), exact) << b;
    }
  }
}

}  // namespace velor
