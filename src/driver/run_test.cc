#include "driver/run.h"

#include <gtest/gtest.h>

#include <set>

#include "support/geos_fixture.h"
#include "support/temp_dir.h"
#include "support/test_platform.h"

namespace velor {
namespace {

using testing::TempDir;
using testing::TestPlatform;

// The memory message names the last table that could not be had, with the
// allocator's status, in its list-directed form, and the run fails.
TEST(RunMemoryMessage, NamesTheLastFailedTable) {
  struct Case {
    std::set<int> refused;
    std::string_view expected;
  };
  const Case cases[] = {
      {{1}, " #          1 Not enough available memory for data. STATUS =       6700"},
      {{3}, " #          3 Not enough available memory for data. STATUS =       6700"},
      {{2, 4}, " #         11 Not enough available memory for data. STATUS =       6700"},
      {{1, 2, 3, 4, 5}, " #         12 Not enough available memory for data. STATUS =       6700"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    TestPlatform platform(dir.path());
    platform.refuseTables = c.refused;
    EXPECT_EQ(velor::Run(platform, {}), 1);
    EXPECT_EQ(platform.device, std::string(c.expected.substr(1)) + "\r\n");
    EXPECT_EQ(platform.console, "");
    // Every request is made, also after a failure.
    EXPECT_EQ(platform.tableRequests, 5);
  }
}

TEST(RunMemoryMessage, ShowsTheAllocatorsStatus) {
  TempDir dir;
  TestPlatform platform(dir.path());
  platform.refuseTables = {5};
  platform.refuseStatus = 42;
  EXPECT_EQ(velor::Run(platform, {}), 1);
  EXPECT_EQ(platform.device,
            "#         12 Not enough available memory for data. STATUS =         42\r\n");
}

}  // namespace
}  // namespace velor

namespace velor {
namespace {

// A run over a tree in a temporary directory: the program directory with
// its settings file, a GeoWorks directory with its font buffer file, and the
// documents in "docs".
class RunInDirectory : public ::testing::Test {
 protected:
  RunInDirectory() : platform(dir.Host("docs")) {
    dir.WriteFile("prog/VELOR.INI", "geospath = " + dir.Host("geo") + "\r\n");
    dir.WriteFile("geo/FONT/FONTBUF",
                  testing::FontBufferBytes({{0x1000, "URW Roman"}}));
    dir.MakeDir("docs");
    platform.programPath = dir.Dos("prog/velor");
  }

  TempDir dir;
  TestPlatform platform;
};

// Every identifier from 1 to 65535 as an unknown font, eight records a block.
std::string DocumentWithEveryFont() {
  testing::GeosDocument doc({.version = 2, .longName = "All", .token = "WP00"}, 256);
  for (std::uint32_t id = 1; id <= 0xFFFF; ++id) {
    const std::size_t index = id - 1;
    doc.PutRecord(256 + 256 * (index / 8) + 32 * (index % 8), static_cast<std::uint16_t>(id));
  }
  doc.Set(256 + 256 * (0xFFFF / 8 + 1) + 255, 0);  // complete the last block
  return doc.bytes();
}

TEST_F(RunInDirectory, AReportOfMoreThan65536LinesIsWrittenWhole) {
  const std::string all = DocumentWithEveryFont();
  for (const char* name : {"docs/A.000", "docs/B.000", "docs/C.000", "docs/D.000"}) {
    dir.WriteFile(name, all);
  }
  EXPECT_EQ(velor::Run(platform, {}), 0);
  std::size_t lines = 0;
  for (std::size_t at = platform.console.find("\r\n"); at != std::string::npos;
       at = platform.console.find("\r\n", at + 2)) {
    ++lines;
  }
  // Per document: an empty line, the path line, the description line and
  // the 65534 unknown fonts (1000 is installed), three a line.
  EXPECT_EQ(lines, 4u * (3 + 21845));
  std::string lastLine = "   FFFE  ..unbekannt..     FFFF  ..unbekannt..";
  lastLine.resize(72, ' ');
  EXPECT_EQ(platform.console.substr(platform.console.size() - 2 - lastLine.size()),
            lastLine + "\r\n");
}

TEST_F(RunInDirectory, WithoutDocumentsTheNotFoundLineQuotesThePattern) {
  dir.WriteFile("docs/NOTES.TXT", "text");
  EXPECT_EQ(velor::Run(platform, {"/L"}), 0);
  EXPECT_EQ(platform.console, "\"*.*\" ...GWE-File(s) not found!\r\n");
  EXPECT_EQ(platform.device, "");
}

}  // namespace
}  // namespace velor
