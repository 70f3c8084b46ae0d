#include "search/selection.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/messages.h"
#include "platform/dos_view.h"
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

// A DirList with its own storage.
struct Table {
  Table() : storage(512) {
    list.entries = storage.data();
    list.capacity = 512;
  }
  std::vector<DirPath> storage;
  DirList list;
};

DateBound Bound(std::uint16_t date, std::int32_t time) {
  DateBound bound;
  bound.set = true;
  bound.date = date;
  bound.time = time;
  return bound;
}

// The walk takes its bounds twice, as options and as ready-made keys, and both must come from the
// same RunOptions. An on bound without a time carries -1, which is no time of day, so its key is
// built with 0.
DateKeys KeysOf(const RunOptions& options) {
  DateKeys keys;
  keys.after = FileKey(options.after.date, options.after.time);
  keys.before = FileKey(options.before.date, options.before.time);
  keys.on = FileKey(options.on.date, options.on.time < 0 ? 0 : options.on.time);
  return keys;
}

// Every file the walk delivers, as its directory followed by its display
// name in full.
std::vector<std::string> Walk(Platform& platform, const std::string& start,
                              std::string_view pattern, const RunOptions& options,
                              const DirList& list) {
  const PathText startDirectory(start);
  // FileWalk keeps a reference to the pattern, so it needs a named object that outlives the walk;
  // a temporary in the constructor call would be gone before the first Next.
  const FixedText<12> filePattern(pattern);
  FileWalk walk(platform, startDirectory, filePattern, options, KeysOf(options), list);
  PathText directory;
  DirEntry entry;
  FixedText<12> displayName;
  std::vector<std::string> files;
  while (walk.Next(directory, entry, displayName)) {
    // Full keeps the display name's padding to 12 characters, so the expected names must be padded
    // as well.
    files.push_back(std::string(directory.Trimmed()) + std::string(displayName.Full()));
  }
  // A finished walk must stay finished when it is asked once more.
  EXPECT_FALSE(walk.Next(directory, entry, displayName));
  return files;
}

TEST(CheckDirectory, RefusesWhatCannotBeSearched) {
  TempDir dir;
  dir.MakeDir("docs");
  dir.WriteFile("file.txt", "");
  struct Case {
    std::string directory;
    Language language;
    int result;
    std::string console;
  };
  // A missing directory, a file used as a directory and a path on another drive all give the same
  // refusal. The hex escape in the German text ends at the "s" behind it, which is no hex digit.
  const Case cases[] = {
      {dir.Dos("nothere") + "\\", Language::kEnglish, 0,
       "\r\nIllegal Path name!\r\n(\"" + dir.Dos("nothere") + " \")\r\n"},
      {dir.Dos("file.txt") + "\\", Language::kGerman, 0,
       "\r\nUnzul\x84ssiges Inhaltsverzeichniss angegeben!\r\n(\"" + dir.Dos("file.txt") +
           " \")\r\n"},
      {"D:\\DOCS\\", Language::kEnglish, 0, "\r\nIllegal Path name!\r\n(\"D:\\DOCS \")\r\n"},
      {dir.Dos("docs") + "\\", Language::kEnglish, 1, ""},
      {"C:\\", Language::kEnglish, 1, ""},
      {"D:\\", Language::kEnglish, 1, ""},  // a drive root is not looked at
      // Too long for a path field: refused and shown whole, never cut.
      {"C:\\" + std::string(5000, 'A') + "\\", Language::kEnglish, 0,
       "\r\nIllegal Path name!\r\n(\"C:\\" + std::string(5000, 'A') + " \")\r\n"},
  };
  for (const Case& c : cases) {
    // A new platform for each case keeps the console text of one case out of the next comparison.
    TestPlatform platform(dir.path());
    Console console(platform);
    EXPECT_EQ(CheckDirectory(platform, console, c.language, c.directory), c.result) << c.directory;
    console.Finish();
    EXPECT_EQ(platform.console, c.console);
  }
}

// A platform whose directory ARCHIVE.ZIP is an archive that cannot be
// read for want of libarchive.
class NoArchivesPlatform : public TestPlatform {
 public:
  using TestPlatform::TestPlatform;
  int FindFirst(std::string_view pattern, FindRecord& record) override {
    if (pattern.find("ARCHIVE.ZIP\\") != std::string_view::npos) return kArchiveUnavailable;
    return TestPlatform::FindFirst(pattern, record);
  }
  int FindFirstNames(std::string_view pattern, FindRecord& record) override {
    return FindFirst(pattern, record);
  }
};

// A directory that cannot be read is named as one, and an archive that
// cannot be read for want of libarchive says so, each note a line of its
// own in the run's language.
TEST(CheckDirectory, NamesAnArchiveWithoutLibarchive) {
  TempDir dir;
  // Listed as the directory a container shows as.
  dir.MakeDir("ARCHIVE.ZIP");
  for (const Language language : {Language::kEnglish, Language::kGerman}) {
    NoArchivesPlatform platform(dir.path());
    Console console(platform);
    EXPECT_EQ(CheckDirectory(platform, console, language, dir.Dos("ARCHIVE.ZIP") + "\\"), 0);
    console.Finish();
    EXPECT_EQ(platform.device, std::string(DirectoryCannotBeRead(language)) +
                                   dir.Dos("ARCHIVE.ZIP") + "\r\n" +
                                   std::string(ArchivesNeedLibarchive(language)) + "\r\n");
  }
}

// Selection by pattern and date: directories never, hidden files like any
// other, both bounds inclusive, the on bound with and without its time and
// ignored beside another bound, dates from 2044 on (top bit set) in order.
TEST(FileWalk, SelectsByPatternAndDate) {
  TempDir dir;
  struct File {
    std::string name;
    std::time_t when;
  };
  const File files[] = {
      {"a.geo", LocalTime(2022, 6, 15, 10, 0, 0)},
      {"b.geo", LocalTime(2022, 6, 15, 17, 30, 44)},
      {"c.txt", LocalTime(2022, 6, 16, 8, 0, 0)},
      {"readme", LocalTime(2022, 6, 14, 12, 0, 0)},
      {".hidden.geo", LocalTime(2044, 3, 1, 12, 0, 0)},
  };
  for (const File& f : files) {
    dir.WriteFile("s/" + f.name, "");
    ASSERT_TRUE(SetModified(dir.Host("s/" + f.name), f.when));
  }
  dir.MakeDir("s/sub.geo");
  const std::uint16_t june15 = DosDate(2022, 6, 15);

  struct Case {
    std::string label;
    std::string pattern;
    RunOptions options;
    std::vector<std::string> names;
  };
  std::vector<Case> cases;
  const auto add = [&](std::string label, std::string pattern, DateBound after, DateBound before,
                       DateBound on, std::vector<std::string> names) {
    Case c{std::move(label), std::move(pattern), RunOptions(), std::move(names)};
    c.options.after = after;
    c.options.before = before;
    c.options.on = on;
    cases.push_back(std::move(c));
  };
  const DateBound none;
  const DateBound everything = Bound(0, 0);
  add("all", "*.*", everything, none, none, {"HID~ULDC.GEO", "A.GEO", "B.GEO", "C.TXT", "README."});
  add("pattern", "*.geo", everything, none, none, {"HID~ULDC.GEO", "A.GEO", "B.GEO"});
  add("after equal", "*.*", Bound(june15, DosTime(17, 30, 44)), none, none,
      {"HID~ULDC.GEO", "B.GEO", "C.TXT"});
  add("before equal", "*.*", none, Bound(june15, DosTime(10, 0, 0)), none, {"A.GEO", "README."});
  add("window", "*.*", Bound(june15, DosTime(10, 0, 0)), Bound(june15, DosTime(17, 30, 44)), none,
      {"A.GEO", "B.GEO"});
  add("on day", "*.*", none, none, Bound(june15, -1), {"A.GEO", "B.GEO"});
  add("on time", "*.*", none, none, Bound(june15, DosTime(17, 30, 44)), {"B.GEO"});
  add("on other time", "*.*", none, none, Bound(june15, DosTime(17, 30, 46)), {});
  add("on beside after", "*.*", Bound(june15, DosTime(17, 30, 44)), none,
      Bound(DosDate(2022, 6, 16), -1), {"HID~ULDC.GEO", "B.GEO", "C.TXT"});
  add("after 2044", "*.*", Bound(DosDate(2044, 1, 1), 0), none, none, {"HID~ULDC.GEO"});
  add("before 2044", "*.*", none, Bound(DosDate(2043, 12, 31), DosTime(23, 59, 58)), none,
      {"A.GEO", "B.GEO", "C.TXT", "README."});
  add("on 2044", "*.*", none, none, Bound(DosDate(2044, 3, 1), -1), {"HID~ULDC.GEO"});

  TestPlatform platform(dir.path());
  const std::string start = dir.Dos("s") + "\\";
  Table table;
  for (const Case& c : cases) {
    std::vector<std::string> expected;
    for (const std::string& name : c.names) {
      expected.push_back(start + name + std::string(12 - name.size(), ' '));
    }
    EXPECT_EQ(Walk(platform, start, c.pattern, c.options, table.list), expected) << c.label;
  }
}

// A DOS pattern selects DOS names as before and, besides, long-named files
// whose host name it matches as a shell would, without regard to case; a
// pattern longer than 12 characters selects by host names alone.
TEST(FileWalk, PatternsAlsoSelectLongNamesByTheirHostNames) {
  TempDir dir;
  const std::vector<std::string> hosts = {
      "Letter one.000", "letter two.000",        "letter.000",     "LETTERS", "bank.geo",
      "a.bnk",          "My bank statement.geo", "Bankrott 2.txt",
  };
  for (const std::string& host : hosts) dir.WriteFile("s/" + host, "");
  struct Case {
    std::string pattern;  // upper case, as the command line hands it over
    std::vector<std::string> hosts;
  };
  const Case cases[] = {
      // The DOS rules take LETTER.000 and LETTERS; the shell rules the long names.
      {"LETTER*", {"Letter one.000", "letter two.000", "LETTERS"}},
      // BANK.GEO keeps the DOS rules, under which "*BANK*" asks for no extension.
      {"*BANK*", {"Bankrott 2.txt", "My bank statement.geo"}},
      {"*.GEO", {"bank.geo", "My bank statement.geo"}},
      // Longer than 12: host names alone, "?" one character, no 8.3 split.
      {"LETTER ???.000", {"Letter one.000", "letter two.000"}},
      {"*BANK STATEMENT*", {"My bank statement.geo"}},
      {"*.000*.000*.000", {}},
  };
  TestPlatform platform(dir.path());
  DosView view(dir.path());
  const std::string start = dir.Dos("s") + "\\";
  Table table;
  for (const Case& c : cases) {
    const FixedText<12> dosPattern(c.pattern.size() <= 12 ? c.pattern : "");
    // The walk keeps references to what it is given.
    const RunOptions options;
    const DateKeys keys = KeysOf(options);
    const PathText startDirectory(start);
    FileWalk walk(platform, startDirectory, dosPattern, options, keys, table.list, c.pattern);
    PathText directory;
    DirEntry entry;
    FixedText<12> displayName;
    std::vector<std::string> found;
    while (walk.Next(directory, entry, displayName)) {
      std::string host;
      ASSERT_EQ(
          view.Resolve(std::string(directory.Trimmed()) + std::string(displayName.Trimmed()), host),
          kStatusOk);
      found.push_back(host.substr(host.rfind('/') + 1));
    }
    EXPECT_EQ(found, c.hosts) << c.pattern;
  }
}

// With /S: the start directory first, then the collected directories in
// byte order; a directory reached again through a link is walked once, so
// each document comes once. Without /S only the start directory is walked.
TEST(FileWalk, WalksTheSortedTreeOnce) {
  TempDir dir;
  dir.WriteFile("t/top.geo", "");
  dir.WriteFile("t/SUB/one.geo", "");
  dir.WriteFile("t/SUB/DEEP/two.geo", "");
  dir.WriteFile("t/SUBA/three.geo", "");
  dir.WriteFile("t/SUB_B/four.geo", "");
  ASSERT_EQ(::symlink("..", dir.Host("t/SUB/up").c_str()), 0);        // back to the start
  ASSERT_EQ(::symlink(".", dir.Host("t/SUB/DEEP/self").c_str()), 0);  // a loop onto itself
  // The first path that reaches a directory is the one kept, so the expected list relies on SUB
  // being found before ZLINK.
  ASSERT_EQ(::symlink("SUB", dir.Host("t/ZLINK").c_str()), 0);        // SUB a second time
  const std::string t = dir.Dos("t") + "\\";

  TestPlatform platform(dir.path());
  Console console(platform);
  Table table;
  CollectSubdirectories(platform, console, Language::kEnglish, t, table.list);
  RunOptions options;
  options.after = Bound(0, 0);
  options.subdirectories = true;
  // The order is that of the directory paths: the blank padding puts SUB first, then "A" (0x41)
  // sorts before "\" (0x5C) and that before "_" (0x5F). SUBA therefore comes between SUB and its
  // own child DEEP.
  EXPECT_EQ(Walk(platform, t, "*.GEO", options, table.list), (std::vector<std::string>{
                                                                 t + "TOP.GEO     ",
                                                                 t + "SUB\\ONE.GEO     ",
                                                                 t + "SUBA\\THREE.GEO   ",
                                                                 t + "SUB\\DEEP\\TWO.GEO     ",
                                                                 t + "SUB_B\\FOUR.GEO    ",
                                                             }));
  // The table stays filled, so it is the switch alone that keeps the walk in the start directory.
  options.subdirectories = false;
  EXPECT_EQ(Walk(platform, t, "*.GEO", options, table.list),
            (std::vector<std::string>{t + "TOP.GEO     "}));
}

// With the subdirectory switch every directory of the tree is read once:
// the collection reads it, and the walk lists it again from what that read
// kept, long names and the directory's own files included; the files are
// those a walk over a fresh view finds.
TEST(FileWalk, ReadsEachDirectoryOnce) {
  struct Case {
    const char* label;
    std::vector<std::string> files;
    std::uint64_t directories;  // the start directory and those below it
  };
  const Case cases[] = {
      {"flat", {"t/A/a.geo", "t/B/b.geo", "t/C/c.geo", "t/top.geo"}, 4},
      {"deep", {"t/A/B/C/D/E/deep.geo", "t/A/B/mid.geo", "t/A/x.geo", "t/Z/z.geo"}, 7},
      {"long names",
       {"t/Ein langer Name/Brief an Anna.geo", "t/Ein langer Name/b.geo",
        "t/\xC3\xBC"
        "ber alles/Sch\xC3\xB6n.geo",
        "t/kurz/Noch ein Brief.geo"},
       4},
      {"names of 255 bytes",
       {"t/" + std::string(255, 'd') + "/" + std::string(251, 'f') + ".geo",
        "t/" + std::string(255, 'd') + "/b.geo", "t/kurz/" + std::string(251, 'g') + ".geo",
        "t/" + std::string(251, 'h') + ".geo"},
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    for (const std::string& file : c.files) dir.WriteFile(file, "");
    const std::string t = dir.Dos("t") + "\\";
    RunOptions options;
    options.after = Bound(0, 0);
    options.subdirectories = true;

    TestPlatform platform(dir.path());
    // The way to the start directory is read first, as the run resolves it.
    DirIdentity identity;
    ASSERT_EQ(platform.DirectoryIdentity(t, identity), kStatusOk);
    const std::uint64_t before = platform.dosView().DirectoryReads();
    Console console(platform);
    Table table;
    CollectSubdirectories(platform, console, Language::kEnglish, t, table.list);
    const std::vector<std::string> walked = Walk(platform, t, "*.GEO", options, table.list);
    EXPECT_EQ(platform.dosView().DirectoryReads() - before, c.directories);
    EXPECT_EQ(walked.size(), c.files.size());

    TestPlatform fresh(dir.path());
    Console freshConsole(fresh);
    Table freshTable;
    CollectSubdirectories(fresh, freshConsole, Language::kEnglish, t, freshTable.list);
    // Every directory listed again by a read of its own: what the walk
    // would find had nothing been kept.
    std::vector<std::string> found;
    for (int i = -1; i < freshTable.list.count; ++i) {
      TestPlatform once(dir.path());
      const std::string directory = i < 0 ? t : std::string(freshTable.list.Path(i)) + "\\";
      RunOptions flat = options;
      flat.subdirectories = false;
      for (const std::string& file : Walk(once, directory, "*.GEO", flat, freshTable.list)) {
        found.push_back(file);
      }
    }
    EXPECT_EQ(walked, found);
  }
}

// A platform on which one directory cannot be read once `failing` is set.
class OneUnreadableDirectory : public TestPlatform {
 public:
  using TestPlatform::TestPlatform;
  // The status is neither success nor kStatusNotFound, which is how an unreadable directory
  // differs from an empty one. Both ways of starting a search fail alike, whichever the caller
  // uses.
  int FindFirst(std::string_view pattern, FindRecord& record) override {
    if (Fails(pattern)) return kStatusOtherBase + 5;
    return TestPlatform::FindFirst(pattern, record);
  }
  int FindFirstNames(std::string_view pattern, FindRecord& record) override {
    if (Fails(pattern)) return kStatusOtherBase + 5;
    return TestPlatform::FindFirstNames(pattern, record);
  }
  bool failing = false;

 private:
  // Matches the search specification of a directory named B at any depth; other searches reach the
  // real files.
  bool Fails(std::string_view pattern) const { return failing && pattern.ends_with("\\B\\*.*"); }
};

// The walk searches ahead into the next directories, but a directory that
// cannot be read is named in its turn: after every file of the directories
// before it has been handed over, before any file after it.
TEST(FileWalk, NamesAnUnreadableDirectoryInItsTurn) {
  TempDir dir;
  // The three files of A leave room among the walk's six waiting places, so the search can run
  // into B while they are still to be handed over.
  for (const char* name : {"t/A/a1.geo", "t/A/a2.geo", "t/A/a3.geo", "t/B/b1.geo", "t/C/c1.geo"}) {
    dir.WriteFile(name, "");
  }
  const std::string t = dir.Dos("t") + "\\";
  OneUnreadableDirectory platform(dir.path());
  Console console(platform);
  Table table;
  CollectSubdirectories(platform, console, Language::kEnglish, t, table.list);
  // Set only after the collection: B must be in the table for the walk to enter it, and a
  // directory the collection had already named would not be named again.
  platform.failing = true;
  RunOptions options;
  options.after = Bound(0, 0);
  options.subdirectories = true;
  const PathText startDirectory(t);
  const FixedText<12> pattern("*.GEO");
  FileWalk walk(platform, startDirectory, pattern, options, KeysOf(options), table.list);
  walk.NameUnreadableOn(console, Language::kEnglish);
  PathText directory;
  DirEntry entry;
  FixedText<12> displayName;
  std::vector<std::string> seen;
  while (walk.Next(directory, entry, displayName)) {
    // Pairs each file with the notices written up to its delivery. A notice written as soon as the
    // search met B would show as 1 beside a file of A.
    seen.push_back(std::string(displayName.Trimmed()) + " " + std::to_string(walk.noticeLines()));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"A1.GEO 0", "A2.GEO 0", "A3.GEO 0", "C1.GEO 1"}));
  EXPECT_EQ(walk.unreadable(), 1);
  // The device also holds the collection's progress line, so the notice is searched for instead of
  // compared whole.
  EXPECT_NE(platform.device.find("Directory cannot be read: " + t + "B"), std::string::npos)
      << platform.device;
}

TEST(NotFoundLine, QuotesThePattern) {
  EXPECT_EQ(NotFoundLine(FixedText<12>("*.GEO"), Language::kEnglish).Trimmed(),
            "\"*.GEO\" ...GWE-File(s) not found!");
  // This pattern fills all 12 characters, so the closing quote follows with no padding to trim;
  // the shorter one above must lose its blanks first.
  EXPECT_EQ(NotFoundLine(FixedText<12>("ABCDEFGH.GEO"), Language::kGerman).Trimmed(),
            "\"ABCDEFGH.GEO\" ...GWE-Datei(en) nicht gefunden!");
}

}  // namespace
}  // namespace velor
