/*
 * Checks the rules that turn host names into DOS names, mostly from UTF-16 input that the
 * functions convert to UTF-8 before naming. The cases cover names that are already 8.3, hashed
 * aliases, wildcard matching, and conversion between code page 437 and UTF-16. Aliases are
 * compared by prefix or with each other, without spelling out their hash digits.
 */
#include "platform/dos_names.h"

#include <gtest/gtest.h>

namespace velor::dosnames {
namespace {

TEST(DosNames, ShortNamesAreCodePageSpellingsUpperCasedAsDosDoes) {
  struct Case {
    std::u16string host;
    std::string dos;
  };
  // The eleven three-byte characters and the dot take 34 bytes, within the 36 that ShortDosName
  // accepts. "two.dots.x" is split at its first dot, so its extension is six characters long and
  // is refused.
  const Case cases[] = {
      {u"letter.000", "LETTER.000"},
      {u"\u00fcber.000",
       "\x9A"
       "BER.000"},
      {u"W\u00fcrfel",
       "W\x9A"
       "RFEL"},
      {u"README", "README"},
      // The longest UTF-8 spelling of an 8.3 name: three bytes a character.
      {u"\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500.\u2502\u2502\u2502",
       "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4.\xB3\xB3\xB3"},
      {u"a long name.000", ""},
      {u"\u4e2d.000", ""},
      {u"TOOLONGEXT.ABCD", ""},
      {u"two.dots.x", ""},
      {u"with space", ""},
      {u".hidden", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ShortDosName(c.host), c.dos) << c.dos;
}

TEST(DosNames, AliasesAreValidStableAndDependOnTheNameAlone) {
  // "..." loses its leading dots and gets the base "_"; "a.b.c.longext" is split at its last dot
  // and its alias begins "ABC~".
  const std::u16string names[] = {u"Letter to the bank.000", u"\u4e2d\u6587.geo", u"...",
                                  u"a.b.c.longext"};
  for (const std::u16string& name : names) {
    const std::string alias = DosAlias(name, 0);
    EXPECT_TRUE(IsDosName(alias)) << alias;
    EXPECT_EQ(alias, DosAlias(name, 0));
    EXPECT_NE(alias, DosAlias(name, 1));
  }
  EXPECT_EQ(DosAlias(u"Letter to the bank.000", 0).substr(0, 4), "LET~");
  // Both aliases begin "LET~" and end ".000", so only the four hash characters can differ.
  EXPECT_NE(DosAlias(u"Letter to the bank.000", 0), DosAlias(u"Letter to the bar.000", 0));
}

// A UTF-16 name gets the DOS name its UTF-8 form gets, so that a directory
// shows the same names on every system.
TEST(DosNames, Utf16NamesAreNamedAsTheirUtf8Form) {
  const std::u16string names[] = {u"Letter to the bank.000", u"\u4e2d\u6587.geo",
                                  u"\u00fcber alles.000", u"\u00fc\u4e2d.txt", u"\u00fcber.000"};
  for (const std::u16string& name : names) {
    const std::string utf8 = Utf8FromUtf16(name);
    EXPECT_EQ(ShortDosName(name), ShortDosName(utf8)) << utf8;
    EXPECT_EQ(DosAlias(name, 0), DosAlias(utf8, 0)) << utf8;
  }
  // Bytes from 0x80 up that are no UTF-8 text make no 8.3 name.
  EXPECT_EQ(ShortDosName(std::string_view("\xFC"
                                          "ber.000")),
            "");
}

TEST(DosNames, PatternsMatchAsDosFindFirstDoes) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*.*", "README", true},
      {"*.*", ".", true},
      {"*.000", "LETTER.000", true},
      {"*.000", "LETTER.001", false},
      {"L*", "LETTER.000", false},
      {"L*.*", "letter.000", true},
      {"?????", "ABC", true},
      {"A?C.GEO", "ABC.GEO", true},
      {"ABC", "ABCD", false},
      {"*", "README", true},
      {"*", "README.TXT", false},
      {"\x81*.000",
       "\x9A"
       "BER.000",
       true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PatternMatches(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
  }
}

TEST(DosNames, CodePageRoundTripsThroughUtf16) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::string back;
  ASSERT_TRUE(Cp437FromUtf16(Utf16FromCp437(all), back));
  EXPECT_EQ(back, all);
  EXPECT_FALSE(Cp437FromUtf16(u"\u20ac", back));
  // The surrogate pair D83D DE00 joins to 0x10000 + 0xF400 + 0x200 = 0x1F600, which takes four
  // bytes of UTF-8.
  EXPECT_EQ(Utf8FromUtf16(u"\u00fc\U0001F600"), "\xC3\xBC\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace velor::dosnames
