#include "search/dir_entry.h"

#include <gtest/gtest.h>

#include <string>

#include "support/file_times.h"
#include "support/temp_dir.h"
#include "support/test_platform.h"

namespace velor {
namespace {

using testing::DosDate;
using testing::DosTime;
using testing::LocalTime;
using testing::SetModified;
using testing::TempDir;
using testing::TestPlatform;

// One search from first call to end: the record of every entry, the flags
// after each call, and the last entry kept when the end is reported.
TEST(FindDirEntry, DeliversRecordsAndKeepsTheLastAtTheEnd) {
  TempDir dir;
  dir.WriteFile("s/abcdefgh.geo", "1234567");
  dir.WriteFile("s/readme", "");
  ASSERT_TRUE(SetModified(dir.Host("s/abcdefgh.geo"), LocalTime(2022, 6, 15, 17, 30, 44)));
  ASSERT_TRUE(SetModified(dir.Host("s/readme"), LocalTime(1999, 1, 2, 3, 4, 6)));
  TestPlatform platform(dir.path());

  // A path padded with NUL bytes ends at the first of them.
  std::string path = dir.Dos("s") + "\\*.*";
  path.resize(128, '\0');
  bool first = true;
  bool atEnd = true;
  DirEntry entry;
  std::vector<std::string> names;
  FindDirEntry(platform, path, first, atEnd, entry);
  while (!atEnd) {
    EXPECT_FALSE(first);
    names.emplace_back(entry.name.Full());
    if (entry.name == std::string_view("ABCDEFGH.GEO")) {
      EXPECT_EQ(entry.isDirectory, 0);
      EXPECT_EQ(entry.attributes, 0x20);
      EXPECT_EQ(entry.size, 7u);
      EXPECT_EQ(entry.date, DosDate(2022, 6, 15));
      EXPECT_EQ(entry.time, 35798);  // 17:30:44, above 32767 and still positive
    }
    if (entry.name == std::string_view(".")) {
      EXPECT_EQ(entry.isDirectory, 1);
    }
    FindDirEntry(platform, path, first, atEnd, entry);
  }
  EXPECT_EQ(names, (std::vector<std::string>{".           ", "..          ", "ABCDEFGH.GEO",
                                             "README      "}));
  EXPECT_FALSE(first);
  EXPECT_EQ(entry.name, std::string_view("README"));
  EXPECT_EQ(entry.date, DosDate(1999, 1, 2));
  EXPECT_EQ(entry.time, DosTime(3, 4, 6));

  // Called again at the end, nothing changes; a blank-padded path ends
  // behind its last non-blank character.
  FindDirEntry(platform, path, first, atEnd, entry);
  EXPECT_TRUE(atEnd);
  EXPECT_EQ(entry.name, std::string_view("README"));
  first = true;
  FindDirEntry(platform, dir.Dos("s") + "\\README" + std::string(40, ' '), first, atEnd, entry);
  EXPECT_FALSE(atEnd);
  EXPECT_EQ(entry.name, std::string_view("README"));
}

// A search that finds nothing sets the end flag and leaves the first-call
// flag and the record alone.
TEST(FindDirEntry, MissingDirectoryEndsAtOnce) {
  TempDir dir;
  TestPlatform platform(dir.path());
  bool first = true;
  bool atEnd = false;
  DirEntry entry;
  entry.name.Set("KEEP.ME");
  entry.size = 42;
  FindDirEntry(platform, "NOTHERE\\*.*", first, atEnd, entry);
  EXPECT_TRUE(atEnd);
  EXPECT_TRUE(first);
  EXPECT_EQ(entry.name, std::string_view("KEEP.ME"));
  EXPECT_EQ(entry.size, 42u);
}

TEST(GetCurrentDirectory, DriveAndDirectoryWithoutLeadingBackslash) {
  TempDir dir;
  dir.MakeDir("docs");
  TestPlatform inDocs(dir.Host("docs"));
  FixedText<2> drive;
  PathText directory;
  GetCurrentDirectory(inDocs, drive, directory);
  EXPECT_EQ(drive, std::string_view("C:"));
  EXPECT_EQ(directory.Trimmed(), dir.Dos("docs").substr(3));

  TestPlatform atRoot("/");
  GetCurrentDirectory(atRoot, drive, directory);
  EXPECT_EQ(directory.Length(), 0u);
}

}  // namespace
}  // namespace velor
