#include "search/subdirectories.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/test_platform.h"

namespace velor {
namespace {

using testing::TempDir;
using testing::TestPlatform;

// A DirList that starts in storage of its own; a larger table the
// collection obtains from the platform is freed at the end.
struct Table {
  explicit Table(int capacity) : storage(static_cast<std::size_t>(capacity)) {
    list.entries = storage.data();
    list.capacity = capacity;
    list.entriesFromPlatform = false;
  }
  ~Table() {
    if (list.entriesFromPlatform) std::free(list.entries);
  }
  std::vector<std::string> Paths() const {
    std::vector<std::string> paths;
    for (int i = 0; i < list.count; ++i) paths.emplace_back(list.Path(i));
    return paths;
  }
  std::vector<DirPath> storage;
  DirList list;
};

// Breadth-first collection, then byte order: "\" sorts after letters and
// before "_". Hidden directories are collected, "." and ".." never, and
// the start directory may be given with or without its final "\".
TEST(CollectSubdirectories, CollectsTheTreeInByteOrder) {
  TempDir dir;
  dir.MakeDir("start/SUB/DEEP");
  dir.MakeDir("start/SUBA");
  dir.MakeDir("start/SUB_B");
  dir.MakeDir("start/.hid");
  dir.WriteFile("start/file.txt", "");
  const std::string start = dir.Dos("start");
  const std::vector<std::string> expected = {
      start + "\\HID~M3F9",  start + "\\SUB",   start + "\\SUBA",
      start + "\\SUB\\DEEP", start + "\\SUB_B",
  };
  struct Case {
    std::string startDirectory;
    Language language;
    std::string progress;
  };
  const Case cases[] = {
      {start + "\\", Language::kGerman, "Lese Unterverzeichnis-Informationen...\r\n"},
      {start, Language::kEnglish, "Getting subdirectory information...\r\n"},
  };
  for (const Case& c : cases) {
    TestPlatform platform(dir.path());
    Console console(platform);
    Table table(512);
    EXPECT_EQ(CollectSubdirectories(platform, console, c.language, c.startDirectory, table.list),
              5);
    console.Finish();
    EXPECT_EQ(table.Paths(), expected);
    EXPECT_EQ(platform.device, c.progress);
    EXPECT_EQ(table.list.noticeLines, 0);
  }
}

// A root that holds two directories, each empty.
class SmallRootPlatform : public TestPlatform {
 public:
  int FindFirst(std::string_view pattern, FindRecord& record) override {
    next_ = pattern == "C:\\*.*" ? 0 : 2;
    return FindNext(record);
  }
  int FindFirstNames(std::string_view pattern, FindRecord& record) override {
    return FindFirst(pattern, record);
  }
  int FindNext(FindRecord& record) override {
    static constexpr const char* kNames[] = {"ONE", "TWO"};
    if (next_ >= 2) return kStatusNotFound;
    record = FindRecord();
    record.attributes = 0x10;
    std::snprintf(record.name, sizeof record.name, "%s", kNames[next_++]);
    return kStatusOk;
  }
  int DirectoryIdentity(std::string_view, DirIdentity&) override { return kStatusNotFound; }

 private:
  int next_ = 2;
};

// The root's subdirectories read C:\NAME.
TEST(CollectSubdirectories, RootEntriesHaveOneBackslash) {
  SmallRootPlatform platform;
  Console console(platform);
  Table table(512);
  ASSERT_EQ(CollectSubdirectories(platform, console, Language::kEnglish, "C:\\", table.list), 2);
  EXPECT_EQ(table.Paths(), (std::vector<std::string>{"C:\\ONE", "C:\\TWO"}));
}

// The table grows beyond the one obtained at start-up: every directory is
// kept, in byte order. When no larger table can be had, the directories
// found first breadth-first are kept (a child of the first directory is
// found after all its siblings) and the console device says so.
TEST(CollectSubdirectories, KeepsEveryDirectoryAndSaysWhenMemoryEnds) {
  TempDir dir;
  dir.MakeDir("start/A/X1");
  dir.MakeDir("start/A/X2");
  for (int i = 0; i < 599; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "D%03d", i);
    dir.MakeDir(std::string("start/") + name);
  }
  const std::string start = dir.Dos("start");
  {
    TestPlatform platform(dir.path());
    Console console(platform);
    Table table(512);
    EXPECT_EQ(CollectSubdirectories(platform, console, Language::kEnglish, start, table.list), 602);
    console.Finish();
    const std::vector<std::string> paths = table.Paths();
    ASSERT_EQ(paths.size(), 602u);
    EXPECT_EQ(paths[0], start + "\\A");
    EXPECT_EQ(paths[1], start + "\\A\\X1");
    EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end()));
    EXPECT_EQ(table.list.Incomplete(), 0);
    EXPECT_EQ(platform.device, "Getting subdirectory information...\r\n");
  }
  struct Case {
    Language language;
    std::string device;
  };
  const Case cases[] = {
      {Language::kEnglish,
       "Getting subdirectory information...\r\n"
       "Too many subdirectories! Only the first 512 are searched.\r\n"},
      {Language::kGerman,
       "Lese Unterverzeichnis-Informationen...\r\n"
       "Zu viele Unterverzeichnisse! Nur die ersten 512 werden durchsucht.\r\n"},
  };
  for (const Case& c : cases) {
    TestPlatform platform(dir.path());
    platform.refuseTables = {1};
    Console console(platform);
    Table table(512);
    EXPECT_EQ(CollectSubdirectories(platform, console, c.language, start + "\\", table.list), 512);
    console.Finish();
    const std::vector<std::string> paths = table.Paths();
    ASSERT_EQ(paths.size(), 512u);
    EXPECT_EQ(paths.front(), start + "\\A");
    EXPECT_EQ(paths[1], start + "\\D000");
    EXPECT_EQ(paths.back(), start + "\\D510");
    EXPECT_EQ(table.list.leftOut, 90);
    EXPECT_EQ(table.list.Incomplete(), 90);
    EXPECT_EQ(table.list.noticeLines, 1);
    EXPECT_EQ(platform.device, c.device);
  }
}

// A directory reached again through a link is collected once, the first
// time the breadth-first order finds it, also when many directories were
// collected before it: links to the start directory, to a parent and to a
// sibling of each of a hundred directories add none.
TEST(CollectSubdirectories, EveryDirectoryOnceWhateverLinksLeadToIt) {
  TempDir dir;
  const std::string start = dir.Dos("start");
  const auto folder = [](int i) {
    char name[8];
    std::snprintf(name, sizeof name, "D%03d", i % 100);
    return std::string(name);
  };
  std::vector<std::string> expected;
  for (int i = 0; i < 100; ++i) {
    const std::string d = "start/" + folder(i);
    dir.MakeDir(d + "/SUB");
    ASSERT_EQ(::symlink("../..", dir.Host(d + "/SUB/TOP").c_str()), 0);
    ASSERT_EQ(::symlink("..", dir.Host(d + "/UP").c_str()), 0);
    ASSERT_EQ(::symlink(("../" + folder(i + 1)).c_str(), dir.Host(d + "/NEXT").c_str()), 0);
    expected.push_back(start + "\\" + folder(i));
    expected.push_back(start + "\\" + folder(i) + "\\SUB");
  }
  ASSERT_EQ(::symlink(".", dir.Host("start/SELF").c_str()), 0);
  std::sort(expected.begin(), expected.end());
  TestPlatform platform(dir.path());
  Console console(platform);
  Table table(16);
  EXPECT_EQ(CollectSubdirectories(platform, console, Language::kEnglish, start, table.list), 200);
  console.Finish();
  EXPECT_EQ(table.Paths(), expected);
  EXPECT_EQ(table.list.Incomplete(), 0);
}

// A subdirectory that cannot be read is named on the console device and
// counted; the rest of the tree is collected.
TEST(CollectSubdirectories, NamesDirectoriesThatCannotBeRead) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  TempDir dir;
  dir.MakeDir("start/LOCKED/INNER");
  dir.MakeDir("start/OPEN/INNER");
  ::chmod(dir.Host("start/LOCKED").c_str(), 0);
  TestPlatform platform(dir.path());
  Console console(platform);
  Table table(512);
  const std::string start = dir.Dos("start");
  EXPECT_EQ(CollectSubdirectories(platform, console, Language::kGerman, start, table.list), 3);
  console.Finish();
  ::chmod(dir.Host("start/LOCKED").c_str(), 0700);
  EXPECT_EQ(table.list.unreadable, 1);
  EXPECT_EQ(platform.device,
            "Lese Unterverzeichnis-Informationen...\r\n"
            "Verzeichnis ist nicht lesbar: " +
                start + "\\LOCKED\r\n");
}

// A tree that never ends: every directory holds one subdirectory. Paths
// that would no longer fit a path field are left out, never cut, and the
// console device says how many.
class EndlessTreePlatform : public TestPlatform {
 public:
  int FindFirst(std::string_view, FindRecord& record) override {
    record = FindRecord();
    record.attributes = 0x10;
    std::snprintf(record.name, sizeof record.name, "ABCDEFGH.XYZ");
    return kStatusOk;
  }
  int FindFirstNames(std::string_view pattern, FindRecord& record) override {
    return FindFirst(pattern, record);
  }
  int FindNext(FindRecord&) override { return kStatusNotFound; }
  int DirectoryIdentity(std::string_view, DirIdentity&) override { return kStatusNotFound; }
};

TEST(CollectSubdirectories, RefusesPathsThatDoNotFit) {
  EndlessTreePlatform platform;
  Console console(platform);
  Table table(512);
  // Level k has the path "C:" followed by k times "\ABCDEFGH.XYZ".
  const int levels = static_cast<int>((kMaxDirectoryPath - 2) / 13);
  EXPECT_EQ(CollectSubdirectories(platform, console, Language::kEnglish, "C:\\", table.list),
            levels);
  console.Finish();
  const std::vector<std::string> paths = table.Paths();
  ASSERT_EQ(paths.size(), static_cast<std::size_t>(levels));
  EXPECT_EQ(paths.back().size(), 2u + 13u * static_cast<std::size_t>(levels));
  EXPECT_EQ(table.list.tooLong, 1);
  EXPECT_EQ(table.list.leftOut, 0);
  EXPECT_EQ(platform.device,
            "Getting subdirectory information...\r\n"
            "Path too long! Subdirectories left out: 1\r\n");
}

// Long-named directories are collected in the order a user reads their
// names, among the 8.3 names, with the same byte rules: a directory comes
// right before its subdirectories' siblings that sort after it.
TEST(CollectSubdirectories, LongNamesInTheOrderTheUserReads) {
  TempDir dir;
  const std::vector<std::string> hosts = {
      "A",        "Brief 01", "Brief 02", "Brief 02/inner", "Brief 03",
      "Brief 04", "Brief 05", "Brief 06", "Brief 07",       "Brief 08",
      "Brief 09", "Brief 10", "Brief 11", "Brief 12",       "BRIEFE",
  };
  for (const std::string& host : hosts) dir.MakeDir("start/" + host);
  TestPlatform platform(dir.path());
  const std::string start = dir.Dos("start");
  std::vector<std::string> expected;
  for (const std::string& host : hosts) {
    std::string dos;
    ASSERT_EQ(platform.DosForm(start + "\\" + host, dos), kStatusOk) << host;
    expected.push_back(dos);
  }
  Console console(platform);
  Table table(4);
  CollectSubdirectories(platform, console, Language::kEnglish, start, table.list);
  EXPECT_EQ(table.Paths(), expected);
}

TEST(SortPaths, OrdersByUnsignedBytes) {
  std::vector<PathText> paths = {PathText("C:\\A_B"), PathText("C:\\A\\X"), PathText("C:\\\x81"),
                                 PathText("C:\\AB"),  PathText("C:\\A"),    PathText("C:\\A1")};
  SortPaths(static_cast<int>(paths.size()), paths.data());
  std::vector<std::string> sorted;
  for (const PathText& p : paths) sorted.emplace_back(p.Trimmed());
  EXPECT_EQ(sorted, (std::vector<std::string>{"C:\\A", "C:\\A1", "C:\\AB", "C:\\A\\X", "C:\\A_B",
                                              "C:\\\x81"}));
}

}  // namespace
}  // namespace velor
