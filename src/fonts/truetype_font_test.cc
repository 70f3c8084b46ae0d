/*
 * Checks the rules for TrueType files on facts and bytes built in memory, without FreeType or font
 * files. Facts and Utf16 make the input for the naming, refusal and identifier tests, and
 * Directory makes table directories for the file check. The tests mostly run through tables of
 * cases whose text is printed when an expectation fails.
 */
#include "fonts/truetype_font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace velor {
namespace {

// Name bytes as the name table stores them: big-endian UTF-16 units.
std::string Utf16(std::u16string_view text) {
  // Both bytes of a unit are written, high byte first, so U+0141 becomes 01 41. TrueTypeNameOf
  // keeps the 41, which is why a case below expects an "A" there.
  std::string bytes;
  for (char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit >> 8));
    bytes.push_back(static_cast<char>(unit & 0xFF));
  }
  return bytes;
}

// Gives facts that pass the table, point, glyph and character map checks of TrueTypeRefusal. The
// names stay empty, so a test of refusals has to add them or it gets kNoFamilyName. The parameters
// are the three values that TrueTypeGroup reads.
TrueTypeFacts Facts(std::int16_t familyClass, std::uint8_t familyType = 0,
                    std::uint8_t proportion = 0) {
  TrueTypeFacts facts;
  facts.hasOs2 = true;
  facts.os2Version = 4;
  facts.familyClass = familyClass;
  facts.panose[0] = familyType;
  facts.panose[3] = proportion;
  facts.hasUnicodeMap = true;
  facts.maxPoints = 100;
  facts.numGlyphs = 200;
  return facts;
}

TEST(TrueTypeFontId, GroupAndHashWorkedOutByHand) {
  // The hash: h = length, then h = h * 7 + c per character (16 bits); the
  // result is h % 496 + 15.
  //   "A":       h = 1; 1*7 + 65 = 72; 72 % 496 = 72; + 15 = 87 = 0x57.
  //   "Gothic":  h = 6; 6*7 + 71 = 113; 113*7 + 111 = 902; 902*7 + 116 = 6430;
  //              6430*7 + 104 = 45114; 45114*7 + 105 = 315903 = 53759 (mod 65536);
  //              53759*7 + 99 = 376412 = 48732 (mod 65536); 48732 % 496 = 124
  //              (496*98 = 48608); + 15 = 139 = 0x8B.
  //   "Caf\xE9": h = 4; 4*7 + 67 = 95; 95*7 + 97 = 762; 762*7 + 102 = 5436;
  //              0xE9 counts as -23: 5436*7 - 23 = 38029; 38029 % 496 = 333
  //              (496*76 = 37696); + 15 = 348 = 0x15C.
  //   "":        h = 0; 0 % 496 + 15 = 15 = 0x0F.
  struct Case {
    // The family is a C string, so a name with a zero byte inside could not be given here.
    const char* family;
    std::int16_t familyClass;
    std::uint8_t familyType, proportion;
    // Spelled in the table as maker | group | hash, so that a failing case shows which part to
    // work out again.
    std::uint16_t id;
  };
  const Case cases[] = {
      {"Gothic", 0x0805, 0, 0, 0x5000 | 0x200 | 0x8B},  // class 8: sans serif
      {"A", 0x0100, 0, 0, 0x5000 | 0x000 | 0x57},       // class 1: serif
      {"A", 0x0705, 0, 0, 0x5000 | 0x000 | 0x57},       // class 7: serif
      {"A", 0x0800, 0, 9, 0x5000 | 0xA00 | 0x57},       // proportion 9 before the class: mono
      {"A", 0x0900, 0, 0, 0x5000 | 0x600 | 0x57},       // class 9: ornament
      {"A", 0x0C00, 2, 0, 0x5000 | 0x800 | 0x57},       // class 12 before the family type: symbol
      {"A", 0x0A00, 2, 0, 0x5000 | 0x400 | 0x57},       // class 10 unlisted, family type 2: script
      {"A", 0x0600, 0, 0, 0x5000 | 0xE00 | 0x57},       // nothing fits: non-portable
      {"A", -1, 0, 0, 0x5000 | 0xE00 | 0x57},           // a negative class fits nothing
      {"Caf\xE9", 0x0800, 0, 9, 0x5000 | 0xA00 | 0x15C},
      {"", 0x0100, 0, 0, 0x5000 | 0x000 | 0x0F},
  };
  // Left without a mapping, so that each case takes the generated identifier.
  const GeosIni ini;
  for (const Case& c : cases) {
    EXPECT_EQ(TrueTypeFontId(c.family, Facts(c.familyClass, c.familyType, c.proportion), ini), c.id)
        << c.family << " class " << c.familyClass;
  }
}

TEST(TrueTypeFontId, FontMappingComesFirstAndKeepsTheLowTwelveBits) {
  GeosIni ini;
  // The values are decimal: 20992 is 0x5200 and 22020 is 0x5604, which already begin with 5. 51008
  // does not, and shows that its top four bits are replaced.
  ini.Feed("[FontMapping]\nNimbusSans = 20992\nMarkerFelt = 51008\nCooper*Black = 22020\n");
  ini.Finish();
  const TrueTypeFacts serif = Facts(0x0100);
  // The key in the ini has no space and the family name has one; the lookup must still match them.
  // The cooper*black line asks the same of upper and lower case.
  EXPECT_EQ(TrueTypeFontId("Nimbus Sans", serif, ini), 0x5200);
  EXPECT_EQ(TrueTypeFontId("Marker Felt", serif, ini), 0x5740);  // 51008 = 0xC740
  // The serif facts and the hash have no part in a mapped identifier; only the low bits 0x604 and
  // the maker's 0x5000 do.
  EXPECT_EQ(TrueTypeFontId("cooper*black", serif, ini), 0x5604);
  // Not mapped: group and hash.
  EXPECT_EQ(TrueTypeFontId("A", serif, ini), 0x5057);
}

TEST(TrueTypeNameOf, TakesTheFirstRecordOfAKindTheSystemReads) {
  struct Case {
    const char* what;
    std::vector<TrueTypeName> names;
    // Empty when TrueTypeNameOf should find no name, which differs from a name of no characters.
    std::optional<std::string> family;
  };
  // The fields of a record are platform, encoding, language, name identifier and bytes. In the
  // zero byte case U+0100 has the low byte 0, so "Ab" is left although the unit itself is not
  // zero. The half unit is a single byte, and the loop over low bytes starts at index 1 and finds
  // nothing.
  const Case cases[] = {
      {"Windows US English", {{3, 1, 0x0409, 1, Utf16(u"Nimbus Sans")}}, "Nimbus Sans"},
      {"Macintosh Roman, byte for byte", {{1, 0, 0, 1, "Mac\x8E"}}, "Mac\x8E"},
      {"the first in table order wins",
       {{1, 0, 0, 1, "MacFirst"}, {3, 1, 0x0409, 1, Utf16(u"WinSecond")}},
       "MacFirst"},
      {"other languages are passed over",
       {{3, 1, 0x0407, 1, Utf16(u"Deutsch")}, {3, 1, 0x0409, 1, Utf16(u"English")}},
       "English"},
      {"any record of encoding 3", {{0, 3, 0, 1, Utf16(u"Unicode")}}, "Unicode"},
      {"low bytes of the units", {{3, 1, 0x0409, 1, Utf16(u"Caf\u00E9\u0141")}}, "Caf\xE9\x41"},
      {"the name ends at a zero byte", {{3, 1, 0x0409, 1, Utf16(u"Ab\u0100cd")}}, "Ab"},
      {"an empty first record decides", {{3, 1, 0x0409, 1, ""}, {1, 0, 0, 1, "Later"}}, {}},
      {"half a unit is no character", {{3, 1, 0x0409, 1, "A"}}, {}},
      {"only other languages", {{3, 1, 0x0407, 1, Utf16(u"Deutsch")}, {1, 0, 5, 1, "x"}}, {}},
      {"only a style name", {{3, 1, 0x0409, 2, Utf16(u"Regular")}}, {}},
  };
  for (const Case& c : cases) {
    TrueTypeFacts facts;
    facts.names = c.names;
    EXPECT_EQ(TrueTypeNameOf(facts, 1), c.family) << c.what;
  }
}

TEST(TrueTypeRefusal, FollowsTheSystemsRules) {
  // Takes the facts by value and replaces their names. The family record stands first and the
  // style record last, and the cases that remove one of them by position rely on this order.
  const auto named = [](TrueTypeFacts facts) {
    facts.names = {{3, 1, 0x0409, 1, Utf16(u"F")}, {3, 1, 0x0409, 2, Utf16(u"Regular")}};
    return facts;
  };
  // The cases below are copies of this one, so it has to be accepted first; otherwise a refusal
  // could come from something other than the change made.
  const TrueTypeFacts good = named(Facts(0x0100));
  EXPECT_EQ(TrueTypeRefusal(good), std::nullopt);

  struct Case {
    const char* what;
    TrueTypeFacts facts;
    RefusalReason reason;
  };
  std::vector<Case> cases;
  // Copies the good facts before changing them, so that no change carries over into the next case.
  const auto with = [&](const char* what, RefusalReason reason, auto change) {
    TrueTypeFacts facts = good;
    change(facts);
    cases.push_back({what, facts, reason});
  };
  with("no OS/2 table", RefusalReason::kOs2Table, [](auto& f) { f.hasOs2 = false; });
  with("OS/2 version 1", RefusalReason::kOs2Table, [](auto& f) { f.os2Version = 1; });
  // One above the limit of 750; the next case does the same for 2000 glyphs. The limits themselves
  // are tried at the end of the test.
  with("751 points", RefusalReason::kTooManyPoints, [](auto& f) { f.maxPoints = 751; });
  with("2001 glyphs", RefusalReason::kTooManyGlyphs, [](auto& f) { f.numGlyphs = 2001; });
  with("no Unicode map", RefusalReason::kNoCharacterMap, [](auto& f) { f.hasUnicodeMap = false; });
  with("no family name", RefusalReason::kNoFamilyName,
       [](auto& f) { f.names.erase(f.names.begin()); });
  with("no style name", RefusalReason::kNoStyleName, [](auto& f) { f.names.pop_back(); });
  // Breaks several rules at once: 5000 glyphs and no names would each be refused too, so the
  // reason returned shows the order of the checks.
  with("the OS/2 check comes first", RefusalReason::kOs2Table, [](auto& f) {
    f.os2Version = 0;
    f.numGlyphs = 5000;
    f.names.clear();
  });
  for (const Case& c : cases) EXPECT_EQ(TrueTypeRefusal(c.facts), c.reason) << c.what;

  // The limits themselves are taken.
  TrueTypeFacts limits = good;
  limits.maxPoints = 750;
  limits.numGlyphs = 2000;
  limits.os2Version = 2;
  EXPECT_EQ(TrueTypeRefusal(limits), std::nullopt);
}

// A table directory with the given tags, each table `length` bytes at
// `offset`, in a file of `size` bytes (the directory may be cut off).
std::vector<std::uint8_t> Directory(std::uint32_t version, std::vector<const char*> tags,
                                    std::uint32_t offset, std::uint32_t length, std::size_t size) {
  // Made large enough for the whole directory whatever `size` says, so the writes below stay
  // inside the buffer. Three tags with a size of 40 fill 12 + 48 = 60 bytes, which the last resize
  // cuts back to 40.
  std::vector<std::uint8_t> bytes(std::max(size, 12 + 16 * tags.size()), 0);
  const auto put32 = [&](std::size_t at, std::uint32_t value) {
    // The shifts run 24, 16, 8, 0, which stores the value big-endian as CheckTrueTypeFile reads
    // it.
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
  };
  put32(0, version);
  bytes[4] = 0;
  // The count is a 16-bit field whose high byte stays 0, so the helper serves for up to 255 tags.
  bytes[5] = static_cast<std::uint8_t>(tags.size());
  for (std::size_t i = 0; i < tags.size(); ++i) {
    const std::size_t entry = 12 + 16 * i;
    // Reads four characters of the tag, so a shorter one has to be padded, as in "CFF ".
    for (int k = 0; k < 4; ++k) bytes[entry + k] = static_cast<std::uint8_t>(tags[i][k]);
    put32(entry + 8, offset);
    put32(entry + 12, length);
  }
  bytes.resize(size);
  return bytes;
}

TEST(CheckTrueTypeFile, TellsTrueTypeFromOtherBytes) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    TrueTypeFileKind kind;
  };
  // With 100 bytes, a table at 64 of length 16 ends at 80 and fits, while one of length 40 ends at
  // 104 and does not. Four bytes are enough to recognise the version, so a file cut there is
  // damaged, but three bytes are not and count as no font.
  const Case cases[] = {
      {"TrueType", Directory(0x00010000, {"glyf", "name"}, 64, 16, 100),
       TrueTypeFileKind::kTrueType},
      {"Apple 'true'", Directory(0x74727565, {"glyf"}, 64, 16, 100), TrueTypeFileKind::kTrueType},
      {"a table past the end", Directory(0x00010000, {"glyf"}, 64, 40, 100),
       TrueTypeFileKind::kDamaged},
      {"a directory past the end", Directory(0x00010000, {"glyf", "name", "head"}, 0, 0, 40),
       TrueTypeFileKind::kDamaged},
      {"PostScript outlines", Directory(0x4F54544F, {"CFF "}, 64, 16, 100),
       TrueTypeFileKind::kNoOutlines},
      {"a collection", Directory(0x74746366, {}, 0, 0, 100), TrueTypeFileKind::kNoOutlines},
      {"no glyf table", Directory(0x00010000, {"name"}, 64, 16, 100),
       TrueTypeFileKind::kNoOutlines},
      {"no tables", Directory(0x00010000, {}, 0, 0, 100), TrueTypeFileKind::kDamaged},
      {"cut in its header", std::vector<std::uint8_t>{0, 1, 0, 0}, TrueTypeFileKind::kDamaged},
      {"a collection cut in its header", std::vector<std::uint8_t>{'t', 't', 'c', 'f', 0},
       TrueTypeFileKind::kDamaged},
      {"text", std::vector<std::uint8_t>(100, 'x'), TrueTypeFileKind::kNotTrueType},
      {"a licence text", std::vector<std::uint8_t>{'G', 'P', 'L', ' ', 'v', '2', '\n'},
       TrueTypeFileKind::kNotTrueType},
      {"three bytes", std::vector<std::uint8_t>{0, 1, 0}, TrueTypeFileKind::kNotTrueType},
      {"empty", std::vector<std::uint8_t>{}, TrueTypeFileKind::kNotTrueType},
  };
  for (const Case& c : cases) {
    // For the empty case data() may be null; the size is tested before a byte is read.
    EXPECT_EQ(CheckTrueTypeFile(c.bytes.data(), c.bytes.size()), c.kind) << c.what;
  }
}

}  // namespace
}  // namespace velor
