/*
 * Runs LoadFontBuffer on small files built in a temporary directory and compares the status, the
 * stored fonts and the console device text. The tests go through Load, which supplies the table
 * and the console and returns plain copies of the results. Two platform subclasses stand in where
 * real files are not enough: one refuses each open and notes the path, the other makes reads fail
 * after the first 256 bytes.
 */
#include "fonts/font_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docscan/block_reader.h"
#include "support/geos_fixture.h"
#include "support/temp_dir.h"
#include "support/test_platform.h"

namespace velor {
namespace {

using testing::FontBufferBytes;
using testing::FontBufferRecord;
using testing::TempDir;
using testing::TestPlatform;

// A font buffer table in the test's own storage.
struct Table {
  // The vectors get their full size here and must not be resized later, since the table keeps raw
  // pointers into them. A copy of this object would still point into the first one's storage.
  explicit Table(int capacity = 500)
      : ids(static_cast<std::size_t>(capacity)), names(static_cast<std::size_t>(capacity)) {
    table.ids = ids.data();
    table.names = names.data();
    table.capacity = capacity;
  }
  std::vector<std::uint16_t> ids;
  std::vector<FixedText<16>> names;
  FontBufferTable table;
};

struct LoadResult {
  int status = 0;
  std::vector<std::pair<std::uint16_t, std::string>> fonts;
  std::string device;
};

// Runs one load with a table of `capacity` entries and copies out what it left behind.
LoadResult Load(TestPlatform& platform, std::string_view geosPath, int capacity = 500,
                Language language = Language::kEnglish) {
  Table table(capacity);
  LoadResult result;
  {
    Console console(platform);
    result.status = LoadFontBuffer(platform, console, language, geosPath, table.table);
    // The console is finished and destroyed before the device text is copied, so the copy is taken
    // after its last output.
    console.Finish();
  }
  for (int i = 0; i < table.table.count; ++i) {
    // Full() gives the whole 16-character field, so expected names need their trailing blanks.
    result.fonts.emplace_back(table.ids[static_cast<std::size_t>(i)],
                              std::string(table.names[static_cast<std::size_t>(i)].Full()));
  }
  result.device = platform.device;
  return result;
}

// The font buffer file "FONTBUF." has no extension: on the host it is
// FONTBUF.

// Records the names the loader tries to open; none exists.
class RecordingPlatform : public TestPlatform {
 public:
  using TestPlatform::TestPlatform;
  // "Not found" is the one status that sends the loader on to its next name, so both names end up
  // in `opened`.
  int OpenFile(std::string_view path, OpenStatus, Access, int&) override {
    opened.emplace_back(path);
    return kStatusNotFound;
  }
  std::vector<std::string> opened;
};

// Trailing blanks of the directory are dropped and a separator is added only where none is there,
// so an empty or blank path becomes "\". The blanks that fill the 18-character relative names are
// trimmed before the open and do not show up here.
TEST(LoadFontBuffer, TriesTheTwoRelativeNamesBelowTheDirectory) {
  struct Case {
    std::string geosPath;
    std::string directory;
  };
  const Case cases[] = {
      {"C:\\GEOWORKS", "C:\\GEOWORKS\\"},
      {"C:\\GEOWORKS\\", "C:\\GEOWORKS\\"},
      {"C:\\GEOWORKS   ", "C:\\GEOWORKS\\"},
      {"", "\\"},
      {"    ", "\\"},
  };
  for (const Case& c : cases) {
    RecordingPlatform platform;
    const LoadResult result = Load(platform, c.geosPath);
    EXPECT_EQ(result.status, kStatusNotFound);
    EXPECT_EQ(platform.opened, (std::vector<std::string>{c.directory + "FONT\\FONTBUF.",
                                                         c.directory + "PRIVDATA\\FONTBUF."}))
        << c.geosPath;
    EXPECT_EQ(result.device, "");
  }
}

// Fills a name with blanks to the 16 characters of a table entry, the form in which Load returns
// it.
std::string Padded(std::string_view name) {
  std::string text(name);
  text.resize(16, ' ');
  return text;
}

// The two files hold different identifiers, so the identifier found tells which file was read.
// Success is kEndOfBlocks, because the table never fills up and the scan runs to the end of the
// file.
TEST(LoadFontBuffer, FindsTheFileUnderEitherName) {
  const std::string first = FontBufferBytes({{0x0001, "First"}});
  const std::string second = FontBufferBytes({{0x0002, "Second"}});
  struct Case {
    const char* what;
    bool inFont, inPrivdata;
    std::string geosPath;
    int status;
    std::vector<std::uint16_t> ids;
  };
  const Case cases[] = {
      {"FONT only", true, false, "GEOS", kEndOfBlocks, {1}},
      {"PRIVDATA only", false, true, "GEOS", kEndOfBlocks, {2}},
      {"both: the first wins", true, true, "GEOS\\", kEndOfBlocks, {1}},
      {"a host path with a final slash", true, false, "GEOS/", kEndOfBlocks, {1}},
      {"neither", false, false, "GEOS", kStatusNotFound, {}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.MakeDir("GEOS");
    if (c.inFont) dir.WriteFile("GEOS/FONT/FONTBUF", first);
    if (c.inPrivdata) dir.WriteFile("GEOS/PRIVDATA/FONTBUF", second);
    TestPlatform platform(dir.path());
    const LoadResult result = Load(platform, c.geosPath);
    EXPECT_EQ(result.status, c.status) << c.what;
    std::vector<std::uint16_t> ids;
    for (const auto& font : result.fonts) ids.push_back(font.first);
    EXPECT_EQ(ids, c.ids) << c.what;
    EXPECT_EQ(result.device, "") << c.what;
  }
}

// Covers what a record may hold: a zero identifier, a repeated one, an empty name, a name that
// fills all 16 bytes without a terminator, and one cut at its first zero byte.
TEST(LoadFontBuffer, TakesTheRecordsOfCompleteBlocks) {
  std::vector<FontBufferRecord> records = {
      {0x0A01, "Roman"}, {0x0000, "Zero"},  // stored like any other
      {0x0A01, "Again"}, {0x1234, "SixteenCharsLong"},
      {0x2000, ""},      {0x3000, std::string("Cut\0Rest", 8)},
  };
  // Eight records a block: the ninth and tenth lie in the second block, the
  // eleventh in a final partial piece.
  for (std::uint16_t i = 7; i <= 10; ++i) records.push_back({i, "More"});
  std::string bytes = FontBufferBytes(records, 0);
  // 552 bytes are two complete 256-byte blocks and 40 bytes that belong to no complete block.
  bytes.resize(512 + 40);
  TempDir dir;
  dir.WriteFile("GEOS/FONT/FONTBUF", bytes);
  TestPlatform platform(dir.path());
  const LoadResult here = Load(platform, "GEOS");
  EXPECT_EQ(here.status, kEndOfBlocks);
  const std::vector<std::pair<std::uint16_t, std::string>> expected = {
      {0x0A01, Padded("Roman")},    {0x0000, Padded("Zero")}, {0x0A01, Padded("Again")},
      {0x1234, "SixteenCharsLong"}, {0x2000, Padded("")},     {0x3000, Padded("Cut")},
      {7, Padded("More")},          {8, Padded("More")},      {9, Padded("More")},
      {10, Padded("More")}};
  EXPECT_EQ(here.fonts, expected);

  // The same records from a file that ends inside the second block: those
  // beyond the first block are missing.
  bytes.resize(256 + 200);
  dir.WriteFile("GEOS/FONT/FONTBUF", bytes);
  // 456 bytes hold just one complete block, and 256 / 32 gives 8 records.
  EXPECT_EQ(Load(platform, "GEOS").fonts.size(), 8u);
}

TEST(LoadFontBuffer, RecordsFoundAfterAnyOffset) {
  // Records need not start at a block's first byte; a record reaching into
  // the next block is read, and the next block is scanned from its start.
  std::vector<FontBufferRecord> records;
  for (std::uint16_t i = 1; i <= 12; ++i) records.push_back({i, "F"});
  TempDir dir;
  // With 100 bytes in front, five records start in the first block, at 100 to 228. The fifth ends
  // at 260, so the scan of the second block begins inside it and finds the other seven from 260
  // on.
  dir.WriteFile("GEOS/FONT/FONTBUF", FontBufferBytes(records, 100));
  TestPlatform platform(dir.path());
  const LoadResult result = Load(platform, "GEOS");
  ASSERT_EQ(result.fonts.size(), 12u);
  EXPECT_EQ(result.fonts.back().first, 12);
}

// The table takes 500 records; the 501st finds it full, which stops the scan and causes the one
// message.
TEST(LoadFontBuffer, MoreRecordsThanTheTableAreReported) {
  std::vector<FontBufferRecord> records;
  for (int i = 1; i <= 501; ++i) records.push_back({static_cast<std::uint16_t>(i), "Font"});
  TempDir dir;
  dir.WriteFile("GEOS/FONT/FONTBUF", FontBufferBytes(records));
  {
    TestPlatform platform(dir.path());
    const LoadResult result = Load(platform, "GEOS");
    ASSERT_EQ(result.fonts.size(), 500u);
    EXPECT_EQ(result.fonts.back().first, 500);
    EXPECT_EQ(result.device,
              "FONTBUF lists more than 500 fonts: the others show as not installed!\r\n");
  }
  {
    TestPlatform platform(dir.path());
    const LoadResult result = Load(platform, "GEOS", 500, Language::kGerman);
    // Byte 0x81 is the u umlaut in the DOS code page. The literal is split after it because the
    // "b" that follows would otherwise be read as another hex digit.
    EXPECT_EQ(result.device,
              "FONTBUF hat mehr als 500 Fonts: die \x81"
              "brigen gelten nicht als installiert!\r\n");
  }
  // Exactly as many records as the table holds: nothing to say.
  records.pop_back();
  dir.WriteFile("GEOS/FONT/FONTBUF", FontBufferBytes(records));
  TestPlatform platform(dir.path());
  const LoadResult result = Load(platform, "GEOS");
  // The 500th record arrives while the count is 499, so it is stored, and no later record comes to
  // set the overflow flag.
  EXPECT_EQ(result.fonts.size(), 500u);
  EXPECT_EQ(result.device, "");
}

// A platform whose reads fail after the first block.
class FailingReads : public TestPlatform {
 public:
  using TestPlatform::TestPlatform;
  // Each read is cut to at most 256 bytes, however much the caller asks for. Once that many have
  // been served, reads give no bytes and status 6021.
  int ReadFile(int handle, void* buffer, std::size_t size, std::size_t& got) override {
    if (served >= 256) {
      got = 0;
      return 6021;
    }
    const int status =
        TestPlatform::ReadFile(handle, buffer, std::min<std::size_t>(size, 256), got);
    served += got;
    return status;
  }
  // Counts over all files opened on this platform, so each load that should see the first block
  // needs a new object.
  std::size_t served = 0;
};

// FONT\FONTBUF. does not exist here, so the loader reaches the second name before the reads fail.
// The message shows that name as its 18-character field, hence the blank before the line end.
TEST(LoadFontBuffer, ReadFailureIsReportedWithTheFullName) {
  std::vector<FontBufferRecord> records;
  for (std::uint16_t i = 1; i <= 20; ++i) records.push_back({i, "F"});
  TempDir dir;
  dir.WriteFile("GEOS/PRIVDATA/FONTBUF", FontBufferBytes(records));
  FailingReads platform(dir.path());
  const LoadResult result = Load(platform, "GEOS");
  EXPECT_EQ(result.status, 6021);
  // The first block was read, but it is scanned only with its successor.
  EXPECT_TRUE(result.fonts.empty());
  EXPECT_EQ(result.device, " Error       6021 reading GEOS\\PRIVDATA\\FONTBUF. \r\n");
}

// The good file under PRIVDATA must stay unread: a status other than "not found" ends the search
// at the first name.
TEST(LoadFontBuffer, OpenFailureOtherThanMissingStopsTheSearch) {
  TempDir dir;
  // A directory where the file should be cannot be opened as a file.
  dir.MakeDir("GEOS/FONT/FONTBUF");
  dir.WriteFile("GEOS/PRIVDATA/FONTBUF", FontBufferBytes({{1, "F"}}));
  TestPlatform platform(dir.path());
  const LoadResult result = Load(platform, "GEOS");
  EXPECT_EQ(result.status, kStatusAccessDenied);
  EXPECT_TRUE(result.fonts.empty());
  EXPECT_EQ(result.device, " Error       6414 reading GEOS\\FONT\\FONTBUF.     \r\n");
}

}  // namespace
}  // namespace velor
