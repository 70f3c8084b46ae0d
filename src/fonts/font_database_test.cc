/*
 * Checks the loader by writing a VELOR.DAT into a temporary directory, loading it through a
 * TestPlatform into the tables of a WorkTables, and comparing what they then hold. Load does these
 * steps and copies the outcome out, because its platform and tables end with the call. The
 * read-failure test goes through the steps itself, since it needs a platform whose ReadFile is
 * replaced.
 */
#include "fonts/font_database.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/work_tables.h"
#include "support/temp_dir.h"
#include "support/test_platform.h"

namespace velor {
namespace {

using testing::TempDir;
using testing::TestPlatform;

using Entries = std::vector<std::pair<std::uint16_t, std::string>>;

struct Loaded {
  Entries entries;
  int capacity = 0;
  bool failed = false;
  std::string standardError;
};

// Loads VELOR.DAT holding `content` into the run's own work tables.
Loaded Load(const std::string& content, bool write = true) {
  TempDir dir;
  // Without `write` there is no file and the open fails; with empty content the open succeeds and
  // the first read meets the end.
  if (write) dir.WriteFile("PROG/VELOR.DAT", content);
  TestPlatform platform(dir.path());
  WorkTables tables(platform);
  int code = 0;
  int status = 0;
  EXPECT_TRUE(tables.Obtain(code, status));
  Loaded loaded;
  Console console(platform);
  LoadFontDatabase(platform, console, "PROG\\", tables.fontDatabase);
  for (int i = 0; i < tables.fontDatabase.count; ++i) {
    // The full 17 characters are copied, padding included, so expected names must be padded too.
    loaded.entries.emplace_back(tables.fontDatabase.ids[i],
                                std::string(tables.fontDatabase.names[i].Full()));
  }
  loaded.capacity = tables.fontDatabase.capacity;
  loaded.failed = console.failed();
  loaded.standardError = platform.standardError;
  return loaded;
}

// The stored form of a name: "Roman" becomes "*Roman" and 11 blanks, 17 characters in all.
std::string Name(std::string_view text) {
  std::string name = "*" + std::string(text);
  name.resize(17, ' ');
  return name;
}

TEST(LoadFontDatabase, LineFormat) {
  struct Case {
    const char* what;
    std::string line;
    Entries entries;
  };
  // An empty entry list means that the line must be passed over. The line with the zero byte is
  // built with its length of 8, because a plain literal would end at that byte.
  const Case cases[] = {
      {"digits, a blank and a name", "00A1 Roman", {{0x00A1, Name("Roman")}}},
      {"lower-case digits and a slash", "00a1/Roman", {{0x00A1, Name("Roman")}}},
      {"all digits", "FfEe Name", {{0xFFEE, Name("Name")}}},
      {"a blank before three digits", " 0A1 Roman", {}},
      {"a letter that is no digit", "00G1 Roman", {}},
      {"only three digits", "0A1", {}},
      {"only four digits", "0A1B", {{0x0A1B, Name("")}}},
      {"a semicolon in column 1", ";0A1 Roman", {}},
      {"a semicolon in column 5", "00A1;Roman", {}},
      {"a semicolon in column 6", "00A1 ;oman", {}},
      {"a semicolon in column 7 is part of the name", "00A1 R;man", {{0x00A1, Name("R;man")}}},
      {"a name longer than 16 characters is cut",
       "00A1 ABCDEFGHIJKLMNOPQRST",
       {{0x00A1, Name("ABCDEFGHIJKLMNOP")}}},
      {"a carriage return ends the data", "00A1 Ro\rman", {{0x00A1, Name("Ro")}}},
      {"a zero byte in the name becomes a blank",
       std::string("00A1 R\0m", 8),
       {{0x00A1, Name("R m")}}},
      {"identifier 0 is stored", "0000 Nothing", {{0x0000, Name("Nothing")}}},
      {"an empty line", "", {}},
  };
  for (const Case& c : cases) {
    // Each line is loaded from a file of its own, so no case can affect another.
    EXPECT_EQ(Load(c.line + "\r\n").entries, c.entries) << c.what;
  }
}

// Mixes both line ends and leaves the last line without one. Identifier 2 must appear twice, at
// positions 0 and 2, with the comment and the line without digits leaving no gap.
TEST(LoadFontDatabase, KeepsFileOrderAndDuplicates) {
  const Loaded loaded =
      Load("; fonts\r\n0002 Two\n0001 One\r\n0002 Again\r\nnot a line\r\n0003 Last");
  EXPECT_EQ(loaded.entries,
            (Entries{{2, Name("Two")}, {1, Name("One")}, {2, Name("Again")}, {3, Name("Last")}}));
}

TEST(LoadFontDatabase, MissingOrEmptyFileGivesAnEmptyTable) {
  EXPECT_TRUE(Load("", false).entries.empty());
  EXPECT_TRUE(Load("").entries.empty());
  // A missing file is reported by the returned status alone, not as a fatal error on the console.
  EXPECT_FALSE(Load("", false).failed);
}

// The table keeps every entry of the file, beyond the capacity it starts
// with.
TEST(LoadFontDatabase, GrowsBeyondItsFirstCapacity) {
  std::string content;
  // More than the 1000 entries Grow gives a table without memory; from 1000 it takes two
  // doublings, to 4000.
  const int count = 2500;
  for (int i = 0; i < count; ++i) {
    char line[32];
    // The identifier equals the entry's position, as in "09C3 Font 2499", so an entry lost or
    // moved while the table grows shows up below.
    std::snprintf(line, sizeof line, "%04X Font %d\r\n", i, i);
    content += line;
  }
  const Loaded loaded = Load(content);
  // Stops the test on a wrong count, before the loop indexes the entries.
  ASSERT_EQ(loaded.entries.size(), static_cast<std::size_t>(count));
  EXPECT_GE(loaded.capacity, count);
  for (int i = 0; i < count; ++i) {
    ASSERT_EQ(loaded.entries[static_cast<std::size_t>(i)].first, i);
    ASSERT_EQ(loaded.entries[static_cast<std::size_t>(i)].second,
              Name("Font " + std::to_string(i)));
  }
}

// A platform whose reads fail.
class FailingReads : public TestPlatform {
 public:
  using TestPlatform::TestPlatform;
  // Fails at once with no bytes delivered, whatever the file holds.
  int ReadFile(int, void*, std::size_t, std::size_t& got) override {
    got = 0;
    return 6030;
  }
};

TEST(LoadFontDatabase, ReadFailureIsFatal) {
  TempDir dir;
  // The file exists so that the open succeeds and the failure comes from the read.
  dir.WriteFile("VELOR.DAT", "0001 One\r\n");
  FailingReads platform(dir.path());
  WorkTables tables(platform);
  int code = 0;
  int status = 0;
  ASSERT_TRUE(tables.Obtain(code, status));
  Console console(platform);
  LoadFontDatabase(platform, console, "", tables.fontDatabase);
  EXPECT_TRUE(console.failed());
  EXPECT_EQ(tables.fontDatabase.count, 0);
  // The status 6030 from ReadFile appears as F6030, with the operation and file name that the
  // loader passes to Fatal.
  EXPECT_EQ(platform.standardError,
            "\r\nrun-time error F6030: READ(VELOR.DAT)\r\n- Read-only file system\r\n");
}

}  // namespace
}  // namespace velor
