#include "platform/dos_names.h"

#include <gtest/gtest.h>

namespace velor::dosnames {
namespace {

TEST(DosNames, ShortNamesAreCodePageSpellingsUpperCasedAsDosDoes) {
  struct Case {
    std::u16string host;
    std::string dos;
  };
  const Case cases[] = {
      {u"letter.000", "LETTER.000"},
      {u"\u00fcber.000",
       "\x9A"
       "BER.000"},
      {u"W\u00fcrfel",
       "W\x9A"
       "RFEL"},
      {u"README", "README"},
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
  const std::u16string names[] = {u"Letter to the bank.000", u"\u4e2d\u6587.geo", u"...",
                                  u"a.b.c.longext"};
  for (const std::u16string& name : names) {
    const std::string alias = DosAlias(name, 0);
    EXPECT_TRUE(IsDosName(alias)) << alias;
    EXPECT_EQ(alias, DosAlias(name, 0));
    EXPECT_NE(alias, DosAlias(name, 1));
  }
  EXPECT_EQ(DosAlias(u"Letter to the bank.000", 0).substr(0, 4), "LET~");
  EXPECT_NE(DosAlias(u"Letter to the bank.000", 0), DosAlias(u"Letter to the bar.000", 0));
}

TEST(DosNames, PatternsMatchAsDosFindFirstDoes) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*.*", "README", true},        {"*.*", ".", true},           {"*.000", "LETTER.000", true},
      {"*.000", "LETTER.001", false}, {"L*", "LETTER.000", false},  {"L*.*", "letter.000", true},
      {"?????", "ABC", true},         {"A?C.GEO", "ABC.GEO", true}, {"ABC", "ABCD", false},
      {"*", "README", true},          {"*", "README.TXT", false},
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
  EXPECT_EQ(Utf8FromUtf16(u"\u00fc\U0001F600"), "\xC3\xBC\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace velor::dosnames
