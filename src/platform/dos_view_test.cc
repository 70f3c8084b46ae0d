#include "platform/dos_view.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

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

struct Found {
  std::string name;
  FindRecord record;
};

// Every entry a search of `pattern` delivers, in order.
std::vector<Found> Search(DosView& view, const std::string& pattern) {
  std::vector<Found> found;
  FindRecord record;
  for (int status = view.FindFirst(pattern, record); status == kStatusOk;
       status = view.FindNext(record)) {
    found.push_back({record.name, record});
  }
  return found;
}

std::vector<std::string> Names(const std::vector<Found>& found) {
  std::vector<std::string> names;
  for (const Found& f : found) names.push_back(f.name);
  return names;
}

// Host names that are DOS names appear upper-cased; all others get aliases
// assigned in sorted host-name order, never clashing with a real DOS name.
// The directory lists "." and ".." first, then everything by DOS name, and
// every alias leads back to its host entry.
TEST(DosViewNames, ShortNamesAndAliasesInDosOrder) {
  struct Case {
    std::string host;
    std::string dos;
  };
  const std::vector<Case> cases = {
      {"README", "README"},
      {"Readme", "README~1"},  // folds onto a name already taken
      {"readme", "README~2"},
      {"letter.000", "LETTER.000"},
      {"Long File Name.geo", "LONGFI~1.GEO"},
      {"Long file name 2.geo", "LONGFI~2.GEO"},
      {"longfile.geo", "LONGFILE.GEO"},
      {"archive.tar.gz", "ARCHIV~1.GZ"},
      {".profile", "PROFIL~1"},
      {"caf\x82.txt", "CAF_~1.TXT"},
      {"a+b.txt", "A_B~1.TXT"},
      {"ab~1", "AB~1"},
      {"a b", "AB~2"},  // AB~1 is a real name in this directory
      {"page.html", "PAGE~1.HTM"},
      {"fontbuf", "FONTBUF"},
  };
  TempDir dir;
  for (const Case& c : cases) dir.WriteFile("d/" + c.host, c.host);

  DosView view(dir.path());
  const std::vector<std::string> expected = {
      ".",          "..",       "AB~1",       "AB~2",         "ARCHIV~1.GZ",  "A_B~1.TXT",
      "CAF_~1.TXT", "FONTBUF",  "LETTER.000", "LONGFILE.GEO", "LONGFI~1.GEO", "LONGFI~2.GEO",
      "PAGE~1.HTM", "PROFIL~1", "README",     "README~1",     "README~2",
  };
  EXPECT_EQ(Names(Search(view, dir.Dos("d") + "\\*.*")), expected);

  // The same contents give the same aliases in a new view (a new run).
  DosView again(dir.path());
  EXPECT_EQ(Names(Search(again, dir.Dos("d") + "\\*.*")), expected);

  for (const Case& c : cases) {
    std::string host;
    ASSERT_EQ(view.Resolve(dir.Dos("d") + "\\" + c.dos, host), kStatusOk) << c.dos;
    EXPECT_EQ(host, dir.Host("d/" + c.host)) << c.dos;
    EXPECT_EQ(view.DosPathOf(dir.Host("d/" + c.host)), dir.Dos("d") + "\\" + c.dos);
    const std::vector<Found> one = Search(view, dir.Dos("d") + "\\" + c.dos);
    ASSERT_EQ(one.size(), 1u) << c.dos;
    EXPECT_EQ(one[0].name, c.dos);
  }
}

// Components match without regard to case; an exact host name wins, then
// the first in sorted order. "/" and "\" both separate. A trailing dot
// means "no extension", and a name that is not there is given back as
// typed so that it can be created.
TEST(DosViewNames, ResolvesComponentsWithoutRegardToCase) {
  TempDir dir;
  dir.WriteFile("Geo/Font/fontbuf", "x");
  dir.WriteFile("Geo/README", "1");
  dir.WriteFile("Geo/Readme", "2");
  dir.WriteFile("Geo/readme", "3");
  DosView view("/");
  const std::string geo = dir.Dos("") + "\\GEO";
  struct Case {
    std::string dos;
    std::string host;
  };
  const Case cases[] = {
      {geo + "\\FONT\\FONTBUF.", dir.Host("Geo/Font/fontbuf")},
      {geo + "/font/FontBuf", dir.Host("Geo/Font/fontbuf")},
      {geo + "\\readme", dir.Host("Geo/readme")},
      {geo + "\\Readme", dir.Host("Geo/Readme")},
      {geo + "\\rEADME", dir.Host("Geo/README")},
      {geo + "\\README~2", dir.Host("Geo/readme")},
      {geo + "\\FONT\\", dir.Host("Geo/Font")},
      {geo + "\\FONT\\..\\README", dir.Host("Geo/README")},
      {geo + "\\NEW.INI", dir.Host("Geo/NEW.INI")},
      {geo + "\\NEWFILE.", dir.Host("Geo/NEWFILE")},
      {"c:" + dir.Host("Geo/readme"), dir.Host("Geo/readme")},
  };
  for (const Case& c : cases) {
    std::string host;
    EXPECT_EQ(view.Resolve(c.dos, host), kStatusOk) << c.dos;
    EXPECT_EQ(host, c.host) << c.dos;
  }
  std::string host;
  EXPECT_EQ(view.Resolve(geo + "\\NOSUCH\\README", host), kStatusNotFound);
}

// Only drive C: exists: another drive finds nothing and opens nothing.
TEST(DosViewNames, AnotherDriveHoldsNothing) {
  TempDir dir;
  dir.WriteFile("a.txt", "x");
  TestPlatform platform(dir.path());
  FindRecord record;
  EXPECT_EQ(platform.FindFirst("D:\\*.*", record), kStatusNotFound);
  EXPECT_EQ(platform.FindFirst("A:A.TXT", record), kStatusNotFound);
  EXPECT_EQ(platform.FindNext(record), kStatusNotFound);
  int handle = -1;
  EXPECT_EQ(platform.OpenFile("D:\\A.TXT", OpenStatus::kOld, Access::kRead, handle),
            kStatusNotFound);
  EXPECT_EQ(platform.OpenFile("C:A.TXT", OpenStatus::kOld, Access::kRead, handle), kStatusOk);
  platform.CloseFile(handle);
}

// "." and ".." come first in a subdirectory, not at the root; the current
// directory is shown without drive and leading "\", empty at the root.
TEST(DosViewNames, DotEntriesAndCurrentDirectory) {
  TempDir dir;
  dir.MakeDir("Sub Dir/inner");
  DosView view(dir.Host("Sub Dir/inner"));

  const std::vector<Found> sub = Search(view, "*.*");
  ASSERT_EQ(sub.size(), 2u);
  EXPECT_EQ(sub[0].name, ".");
  EXPECT_EQ(sub[1].name, "..");
  EXPECT_EQ(sub[0].record.attributes, 0x10);
  EXPECT_EQ(sub[1].record.attributes, 0x10);

  const std::vector<Found> root = Search(view, "C:\\*.*");
  ASSERT_FALSE(root.empty());
  EXPECT_NE(root[0].name, ".");
  EXPECT_NE(root[0].name, "..");

  std::string drive;
  std::string directory;
  view.GetCurrentDirectory(drive, directory);
  EXPECT_EQ(drive, "C:");
  EXPECT_EQ(directory, dir.Dos("").substr(3) + "\\SUBDIR~1\\INNER");
  DosView atRoot("/");
  atRoot.GetCurrentDirectory(drive, directory);
  EXPECT_EQ(directory, "");
}

TEST(DosViewNames, PatternsSelectAsDosDoes) {
  TempDir dir;
  for (const char* name : {"a.geo", "b.geo", "c.txt", "readme", "abc.g"}) dir.WriteFile(name, "");
  DosView view(dir.path());
  EXPECT_EQ(Names(Search(view, "*.GEO")), (std::vector<std::string>{"A.GEO", "B.GEO"}));
  // "?" stands for one character or none, so ".." has one too many.
  EXPECT_EQ(Names(Search(view, "?.*")), (std::vector<std::string>{".", "A.GEO", "B.GEO", "C.TXT"}));
  EXPECT_EQ(Names(Search(view, "*")), (std::vector<std::string>{".", "..", "README"}));
  EXPECT_EQ(Names(Search(view, "Abc.G")), (std::vector<std::string>{"ABC.G"}));
  EXPECT_EQ(Names(Search(view, "README.")), (std::vector<std::string>{"README"}));
  EXPECT_TRUE(Search(view, "NOSUCH").empty());
  EXPECT_TRUE(Search(view, dir.Dos("") + "\\").empty());
}

// Attributes: directory (also through a link), read-only, hidden, archive;
// the size, held at 0xFFFFFFFF.
TEST(DosViewEntries, AttributesAndSizes) {
  TempDir dir;
  dir.WriteFile("plain.txt", "12345");
  dir.WriteFile("locked.txt", "");
  dir.WriteFile(".hidden", "");
  dir.MakeDir("folder");
  dir.MakeDir(".git");
  ASSERT_EQ(::symlink("folder", dir.Host("linked").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", dir.Host("dangling").c_str()), 0);
  ASSERT_EQ(::chmod(dir.Host("locked.txt").c_str(), 0444), 0);
  const int fd = ::open(dir.Host("huge.bin").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 0x100000005LL), 0);  // sparse: takes no room
  ::close(fd);

  struct Expected {
    std::string name;
    int attributes;
    std::uint32_t size;
  };
  const std::vector<Expected> expected = {
      {".", 0x10, 0},
      {"..", 0x10, 0},
      {"DANGLING", 0x20, 7},
      {"FOLDER", 0x10, 0},
      {"GIT~1", 0x12, 0},
      {"HIDDEN~1", 0x22, 0},
      {"HUGE.BIN", 0x20, 0xFFFFFFFFu},
      {"LINKED", 0x10, 0},
      {"LOCKED.TXT", 0x21, 0},
      {"PLAIN.TXT", 0x20, 5},
  };
  DosView view(dir.path());
  const std::vector<Found> found = Search(view, "*.*");
  ASSERT_EQ(found.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(found[i].name, expected[i].name);
    EXPECT_EQ(found[i].record.attributes, expected[i].attributes) << expected[i].name;
    EXPECT_EQ(found[i].record.size, expected[i].size) << expected[i].name;
  }
}

// The local modification time, packed with two-second resolution and held
// at 1980-01-01 00:00:00 and 2107-12-31 23:59:58.
TEST(DosViewEntries, PackedLocalTimesAndTheirEdges) {
  struct Case {
    std::string name;
    std::time_t when;
    std::uint16_t date;
    std::uint16_t time;
  };
  const Case cases[] = {
      {"A", LocalTime(2022, 6, 15, 17, 30, 45), DosDate(2022, 6, 15), DosTime(17, 30, 44)},
      {"B", LocalTime(2044, 3, 1, 0, 0, 0), DosDate(2044, 3, 1), DosTime(0, 0, 0)},
      {"C", LocalTime(1980, 1, 1, 0, 0, 1), DosDate(1980, 1, 1), DosTime(0, 0, 0)},
      {"D", LocalTime(1979, 12, 31, 23, 59, 59), DosDate(1980, 1, 1), DosTime(0, 0, 0)},
      {"E", 0, DosDate(1980, 1, 1), DosTime(0, 0, 0)},
      {"F", LocalTime(2107, 12, 31, 23, 59, 59), DosDate(2107, 12, 31), DosTime(23, 59, 58)},
      {"G", LocalTime(2108, 1, 1, 0, 0, 0), DosDate(2107, 12, 31), DosTime(23, 59, 58)},
      {"H", LocalTime(2400, 1, 1, 0, 0, 0), DosDate(2107, 12, 31), DosTime(23, 59, 58)},
  };
  TempDir dir;
  for (const Case& c : cases) {
    dir.WriteFile(c.name, "");
    ASSERT_TRUE(SetModified(dir.Host(c.name), c.when));
  }
  DosView view(dir.path());
  for (const Case& c : cases) {
    const std::vector<Found> found = Search(view, c.name);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].record.date, c.date) << c.name;
    EXPECT_EQ(found[0].record.time, c.time) << c.name;
  }
}

// Opening files and resolving paths while a search is open leaves the
// search where it was; a file created through the platform shows in the
// next search.
TEST(DosViewSearch, OpensDuringASearchDoNotDisturbIt) {
  TempDir dir;
  for (const char* name : {"a.txt", "b.txt", "c.txt"})
    dir.WriteFile(std::string("s/") + name, name);
  dir.WriteFile("other/x.txt", "x");
  TestPlatform platform(dir.path());

  FindRecord record;
  std::vector<std::string> names;
  for (int status = platform.FindFirst("S\\*.*", record); status == kStatusOk;
       status = platform.FindNext(record)) {
    names.push_back(record.name);
    int handle = -1;
    ASSERT_EQ(platform.OpenFile("OTHER\\X.TXT", OpenStatus::kOld, Access::kRead, handle),
              kStatusOk);
    platform.CloseFile(handle);
    ASSERT_EQ(platform.OpenFile("S\\NEW.TXT", OpenStatus::kUnknown, Access::kWrite, handle),
              kStatusOk);
    platform.CloseFile(handle);
    DirIdentity identity;
    EXPECT_EQ(platform.DirectoryIdentity("OTHER", identity), kStatusOk);
  }
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "A.TXT", "B.TXT", "C.TXT"}));

  names.clear();
  for (int status = platform.FindFirst("S\\*.*", record); status == kStatusOk;
       status = platform.FindNext(record)) {
    names.push_back(record.name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "A.TXT", "B.TXT", "C.TXT", "NEW.TXT"}));
}

// A directory has one identity however it is reached; a file has none.
TEST(DosViewSearch, DirectoryIdentityFollowsLinks) {
  TempDir dir;
  dir.MakeDir("real/inner");
  dir.WriteFile("real/file", "");
  ASSERT_EQ(::symlink("real", dir.Host("alias").c_str()), 0);
  DosView view(dir.path());
  DirIdentity real;
  DirIdentity linked;
  DirIdentity inner;
  ASSERT_EQ(view.DirectoryIdentity("REAL\\", real), kStatusOk);
  ASSERT_EQ(view.DirectoryIdentity("ALIAS", linked), kStatusOk);
  ASSERT_EQ(view.DirectoryIdentity("ALIAS\\INNER\\..", inner), kStatusOk);
  EXPECT_EQ(real, linked);
  EXPECT_EQ(real, inner);
  EXPECT_EQ(view.DirectoryIdentity("REAL\\FILE", inner), kStatusNotFound);
  EXPECT_EQ(view.DirectoryIdentity("D:\\REAL", inner), kStatusNotFound);
}

// A directory searched once, and then left while other directories are
// searched, resolves every name as it did before: exact host names first,
// then DOS names, then names that differ only in case, also where a file
// and a directory compete for a name.
TEST(DosViewSearch, ADirectoryLeftBehindResolvesAsBefore) {
  TempDir dir;
  dir.MakeDir("p/ABC");
  dir.WriteFile("p/abc", "file abc");
  dir.WriteFile("p/ABC.", "file ABC.");
  dir.MakeDir("p/docs");
  dir.WriteFile("p/DOCS", "file DOCS");
  dir.MakeDir("p/Long dir b");
  dir.WriteFile("p/Long File.geo", "long file");
  dir.WriteFile("p/letter.000", "letter");
  dir.WriteFile("other/x.txt", "x");
  const std::string p = dir.Dos("p") + "\\";
  const std::vector<std::string> names = {
      "ABC",          "abc",           "Abc",        "ABC.",       "ABC~1",    "ABC~2",
      "docs",         "DOCS",          "Docs",       "DOCS~1",     "LONGDI~1", "long dir b",
      "LONGFI~1.GEO", "long file.geo", "LETTER.000", "letter.000", "NEWFILE.", "NOSUCH"};

  DosView whole(dir.path());
  std::vector<std::string> expected;
  for (const std::string& name : names) {
    std::string host;
    ASSERT_EQ(whole.Resolve(p + name, host), kStatusOk) << name;
    expected.push_back(host);
  }
  const std::vector<std::string> listed = Names(Search(whole, p + "*.*"));

  DosView view(dir.path());
  EXPECT_EQ(Names(Search(view, p + "*.*")), listed);
  for (std::size_t i = 0; i < names.size(); ++i) {
    Search(view, dir.Dos("other") + "\\*.*");
    std::string host;
    ASSERT_EQ(view.Resolve(p + names[i], host), kStatusOk) << names[i];
    EXPECT_EQ(host, expected[i]) << names[i];
    EXPECT_EQ(view.DosPathOf(expected[i]), whole.DosPathOf(expected[i])) << names[i];
  }
  Search(view, dir.Dos("other") + "\\*.*");
  EXPECT_EQ(Names(Search(view, p + "*.*")), listed);
}

// When a directory that was left behind has changed by the time it is
// searched again, its new entries show, and its subdirectories keep the
// names they had, so that a path handed out earlier still leads to the same
// directory. A new view (a new run) names them afresh.
TEST(DosViewSearch, SubdirectoriesKeepTheirNamesWhenADirectoryChanges) {
  TempDir dir;
  dir.MakeDir("p/Long dir b");
  dir.WriteFile("p/Long dir b/inside.txt", "b");
  dir.WriteFile("other/x.txt", "x");
  const std::string p = dir.Dos("p") + "\\";
  DosView view(dir.path());
  EXPECT_EQ(Names(Search(view, p + "*.*")), (std::vector<std::string>{".", "..", "LONGDI~1"}));
  Search(view, dir.Dos("other") + "\\*.*");

  dir.MakeDir("p/Long dir a");
  dir.WriteFile("p/Long dir a/inside.txt", "a");
  dir.WriteFile("p/new.txt", "new");
  EXPECT_EQ(Names(Search(view, p + "*.*")),
            (std::vector<std::string>{".", "..", "LONGDI~1", "LONGDI~2", "NEW.TXT"}));
  std::string host;
  ASSERT_EQ(view.Resolve(p + "LONGDI~1\\INSIDE.TXT", host), kStatusOk);
  EXPECT_EQ(host, dir.Host("p/Long dir b/inside.txt"));
  ASSERT_EQ(view.Resolve(p + "LONGDI~2\\INSIDE.TXT", host), kStatusOk);
  EXPECT_EQ(host, dir.Host("p/Long dir a/inside.txt"));

  DosView again(dir.path());
  ASSERT_EQ(again.Resolve(p + "LONGDI~1\\INSIDE.TXT", host), kStatusOk);
  EXPECT_EQ(host, dir.Host("p/Long dir a/inside.txt"));
}

}  // namespace
}  // namespace velor
