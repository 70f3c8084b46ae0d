/*
 * Checks both ways of reading the font cache: following the heap's own font list, and the scan for
 * record patterns that LoadFontCache falls back to. Heaps and bare records come from the fixtures
 * and are passed either straight to ReadFontCacheHeap or through files in a temporary directory.
 * Results are reduced to identifier, maker and name before they are compared.
 */
#include "fonts/font_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fonts/font_buffer.h"
#include "support/font_fixture.h"
#include "support/geos_fixture.h"
#include "support/temp_dir.h"
#include "support/test_platform.h"

namespace velor {
namespace {

using testing::CachedFontEntry;
using testing::FontCacheHeap;
using testing::FontCacheListEntryOffset;
using testing::TempDir;
using testing::TestPlatform;

// The cache of an installation with fonts of four makers; the list entry of
// 0x1000 is not the first.
const std::vector<CachedFontEntry> kFonts = {
    {0x0202, 0x0000, "Berkeley", "Berkeley.fnt"},
    {0x1000, 0x1000, "Nimbus Roman No9 L", "Roman.fnt"},
    {0x2200, 0x2000, "Helvetica", "Helvet.fnt"},
    {0x3201, 0x3000, "Dutch 801 Roman", "Dutch.fnt"},
    {0x0A01, 0x0000,
     "Gr\x9F"
     "nfeld",
     "Gruen.fnt"},
};

// The part of an InstalledFont that the tests compare; the defaulted equality lets whole vectors
// be compared.
struct Font {
  std::uint16_t id, maker;
  std::string name;
  bool operator==(const Font&) const = default;
};

// Checks the source of each font on the way, so the reduced form can leave it out.
std::vector<Font> Simple(const std::vector<InstalledFont>& fonts) {
  std::vector<Font> result;
  for (const InstalledFont& font : fonts) {
    EXPECT_EQ(font.source, "FONTBUF");
    result.push_back({font.id, font.maker, font.name});
  }
  return result;
}

// Same order as kFonts. Byte 0x9F of the stored name comes out as 0x81, the DOS u umlaut.
const std::vector<Font> kExpected = {
    {0x0202, 0x0000, "Berkeley"},    {0x1000, 0x1000, "Nimbus Roman No9 L"},
    {0x2200, 0x2000, "Helvetica"},   {0x3201, 0x3000, "Dutch 801 Roman"},
    {0x0A01, 0x0000, "Gr\x81nfeld"},
};

std::vector<Font> ReadHeap(const std::string& bytes, bool& ok) {
  std::vector<InstalledFont> fonts;
  ok = ReadFontCacheHeap(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), fonts);
  return Simple(fonts);
}

// With an empty list the entry loop does not run and the call still succeeds, so `ok` has to be
// checked apart from the fonts.
TEST(ReadFontCacheHeap, FollowsTheListToEveryMakersInformation) {
  bool ok = false;
  EXPECT_EQ(ReadHeap(FontCacheHeap(kFonts), ok), kExpected);
  EXPECT_TRUE(ok);
  // An empty list is a cache without fonts.
  EXPECT_EQ(ReadHeap(FontCacheHeap({}), ok), std::vector<Font>{});
  EXPECT_TRUE(ok);
}

TEST(ReadFontCacheHeap, TheRecordPatternMisreadsTheSameCache) {
  // The byte pattern sees the Nimbus font alone, and takes the list entries
  // around "Roman.fnt" for a font 0x0020-like record named "oman.fnt".
  // The pattern scan reads whole blocks: the heap is padded to them.
  std::string padded = FontCacheHeap(kFonts);
  // Rounds up to a multiple of 256: 300 bytes would become 512, while 512 would stay as they are.
  padded.resize((padded.size() + 255) / 256 * 256, '\0');
  TempDir dir;
  dir.WriteFile("GEOS/PRIVDATA/FONTBUF", padded);
  TestPlatform platform(dir.path());
  std::vector<std::uint16_t> ids;
  std::vector<std::string> names;
  ScanFontBufferRecords(platform, "GEOS\\PRIVDATA\\FONTBUF.",
                        [&](std::uint16_t id, std::string_view name) {
                          ids.push_back(id);
                          names.emplace_back(name);
                          return true;
                        });
  // A record's name field is 16 bytes, so the final " L" of the Nimbus name is lost here; the heap
  // reader keeps it.
  EXPECT_EQ(names, (std::vector<std::string>{"oman.fnt", "Nimbus Roman No9"}));
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_NE(ids[0], 0x1000);  // the chunk handle of the entry before
  EXPECT_EQ(ids[1], 0x1000);

  // The heap reader lists every font once and no such font.
  std::vector<InstalledFont> fonts;
  TestPlatform again(dir.path());
  Console console(again);
  // The padded file still reads as a heap, because the checks only ask that handles and chunks lie
  // within the size, not that they fill it.
  EXPECT_EQ(LoadFontCache(again, console, "GEOS\\", fonts), kStatusOk);
  EXPECT_EQ(Simple(fonts), kExpected);
}

// Each case changes one byte of a good heap. Words are stored low byte first, so offset 11 is the
// high byte of the handle count: 0x7F there asks for at least 32512 handles, a table of 65024
// bytes.
TEST(ReadFontCacheHeap, RefusesBytesThatAreNoFontHeap) {
  const std::string good = FontCacheHeap(kFonts);
  struct Case {
    const char* what;
    std::size_t offset;
    std::uint8_t value;
  };
  const std::size_t second = FontCacheListEntryOffset(kFonts, 1);
  const Case cases[] = {
      {"another heap type", 6, 2},
      {"another handle table", 2, 0x20},
      {"more handles than bytes", 11, 0x7F},
      {"no handles", 10, 0},
      {"an information handle outside the table", second + 39, 0x40},
      {"an odd information handle", second + 38, 0x13},
      {"the list's chunk past the end", 0x11, 0xFF},
  };
  for (const Case& c : cases) {
    std::string bytes = good;
    bytes[c.offset] = static_cast<char>(c.value);
    // The handle count is a word at offsets 10 and 11, and both bytes must be zero for it to be
    // zero.
    if (std::string_view(c.what) == "no handles") bytes[11] = 0;
    bool ok = true;
    // Even when the second entry is the bad one, the first font must not appear: fonts are
    // collected aside and appended only after the whole list has been read.
    EXPECT_EQ(ReadHeap(bytes, ok), std::vector<Font>{}) << c.what;
    EXPECT_FALSE(ok) << c.what;
  }
  // 0 and 15 bytes are less than the 16-byte header. 40 bytes include the header but cannot hold a
  // list of five 40-byte entries.
  for (std::size_t size : {0, 15, 40}) {
    bool ok = true;
    ReadHeap(good.substr(0, size), ok);
    EXPECT_FALSE(ok) << size << " bytes";
  }
}

// More fonts than the 500 of the font buffer table, since this path appends to a vector and has no
// limit of its own.
TEST(LoadFontCache, FallsBackToTheRecordPatternForOtherCaches) {
  // An older cache of bare font records: every record, as many as there are.
  std::vector<testing::FontBufferRecord> records;
  for (std::uint16_t i = 0; i < 600; ++i) {
    records.push_back({static_cast<std::uint16_t>(0x1000 + i), "URW " + std::to_string(i)});
  }
  records.push_back({0x1FFF, "Gr\x9Fn"});
  TempDir dir;
  dir.WriteFile("GEOS/FONT/FONTBUF", testing::FontBufferBytes(records));
  TestPlatform platform(dir.path());
  Console console(platform);
  std::vector<InstalledFont> fonts;
  EXPECT_EQ(LoadFontCache(platform, console, "GEOS\\", fonts), kStatusOk);
  ASSERT_EQ(fonts.size(), 601u);
  EXPECT_EQ(fonts[599].id, 0x1000 + 599);
  EXPECT_EQ(fonts[599].name, "URW 599");
  // The fallback gives each font this maker, whatever its identifier.
  EXPECT_EQ(fonts[599].maker, 0x1000);
  EXPECT_EQ(fonts[600].name, "Gr\x81n");
  EXPECT_EQ(platform.device, "");
}

// Each file lists one font with its own identifier, which shows which file was used; when both
// exist, PRIVDATA is not read.
TEST(LoadFontCache, TriesFontThenPrivdata) {
  const std::string first = FontCacheHeap({{0x0202, 0, "Berkeley", "Berkeley.fnt"}});
  const std::string second = FontCacheHeap({{0x0203, 0, "University", "Univ.fnt"}});
  struct Case {
    bool inFont, inPrivdata;
    int status;
    std::vector<std::uint16_t> ids;
  };
  const Case cases[] = {
      {true, true, kStatusOk, {0x0202}},
      {false, true, kStatusOk, {0x0203}},
      {false, false, kStatusNotFound, {}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.MakeDir("GEOS");
    if (c.inFont) dir.WriteFile("GEOS/FONT/FONTBUF", first);
    if (c.inPrivdata) dir.WriteFile("GEOS/PRIVDATA/FONTBUF", second);
    TestPlatform platform(dir.path());
    Console console(platform);
    std::vector<InstalledFont> fonts;
    EXPECT_EQ(LoadFontCache(platform, console, "GEOS\\", fonts), c.status);
    std::vector<std::uint16_t> ids;
    for (const InstalledFont& font : fonts) ids.push_back(font.id);
    EXPECT_EQ(ids, c.ids);
  }
}

}  // namespace
}  // namespace velor
