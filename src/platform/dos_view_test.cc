#include "platform/dos_view.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/descriptor_limit.h"
#include "support/file_times.h"
#include "support/temp_dir.h"
#include "support/test_platform.h"

namespace velor {
namespace {

using testing::DosDate;
using testing::DosTime;
using testing::LocalTime;
using testing::NoFreeDescriptor;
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

// True when `name` has the shape `shape`, where every "?" stands for one
// character of an alias's hash part (a digit or a letter A to V).
bool HasShape(const std::string& name, const std::string& shape) {
  if (name.size() != shape.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (shape[i] == '?') {
      if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'V'))) return false;
    } else if (shape[i] != c) {
      return false;
    }
  }
  return true;
}

// Host names that are DOS names appear upper-cased, UTF-8 names in their
// code page 437 spelling; all others get an alias: up to three characters
// of the name, "~", four hash characters and the extension. The directory
// lists "." and ".." first, then the entries with DOS names of their own by
// those names and the aliased ones by their upper-cased host names,
// interleaved (ties in host-name order); names are unique, the same
// contents give the same names in a new view, and every name leads back to
// its host entry. The cases come in the order of the listing.
TEST(DosViewNames, ShortNamesAndAliasesInListingOrder) {
  struct Case {
    std::string host;
    std::string dos;  // the DOS name, or the shape of the alias
  };
  const std::vector<Case> cases = {
      {".profile", "PRO~????"},  // ".PROFILE": the dot comes first
      {"a b", "AB~????"},
      {"a+b.txt", "A_B~????.TXT"},
      {"ab~1", "AB~1"},
      {"archive.tar.gz", "ARC~????.GZ"},
      {"caf\x82.txt", "CAF~????.TXT"},     // no UTF-8: the byte is no letter
      {"caf\xC3\xA9.txt", "CAF\x90.TXT"},  // UTF-8 e with acute, upper-cased
      {"fontbuf", "FONTBUF"},
      {"letter.000", "LETTER.000"},
      {"Long file name 2.geo", "LON~????.GEO"},
      {"Long File Name.geo", "LON~????.GEO"},
      {"longfile.geo", "LONGFILE.GEO"},
      {"page.html", "PAG~????.HTM"},
      {"README", "README"},
      {"Readme", "REA~????"},  // folds onto a name already taken
      {"readme", "REA~????"},
      {"W\xC3\xBCrfel", "W\x9ARFEL"},
      {"\xC3\xBC"
       "ber.000",
       "\x9A"
       "BER.000"},
      {"\xE6\x97\xA5\xE6\x9C\xAC.txt", "___~????.TXT"},  // no code page 437 spelling
  };
  TempDir dir;
  for (const Case& c : cases) dir.WriteFile("d/" + c.host, c.host);

  DosView view(dir.path());
  const std::vector<std::string> names = Names(Search(view, dir.Dos("d") + "\\*.*"));
  ASSERT_EQ(names.size(), cases.size() + 2);
  EXPECT_EQ(names[0], ".");
  EXPECT_EQ(names[1], "..");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_TRUE(HasShape(names[i + 2], cases[i].dos)) << names[i + 2] << " for " << cases[i].host;
  }
  std::vector<std::string> sorted(names);
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());

  // The same contents give the same names in a new view (a new run).
  DosView again(dir.path());
  EXPECT_EQ(Names(Search(again, dir.Dos("d") + "\\*.*")), names);

  for (const Case& c : cases) {
    const std::string dos = view.DosPathOf(dir.Host("d/" + c.host)).substr(dir.Dos("d").size() + 1);
    EXPECT_TRUE(HasShape(dos, c.dos)) << c.host << " is " << dos;
    std::string host;
    ASSERT_EQ(view.Resolve(dir.Dos("d") + "\\" + dos, host), kStatusOk) << dos;
    EXPECT_EQ(host, dir.Host("d/" + c.host)) << dos;
    const std::vector<Found> one = Search(view, dir.Dos("d") + "\\" + dos);
    ASSERT_EQ(one.size(), 1u) << dos;
    EXPECT_EQ(one[0].name, dos);
  }
}

// An alias depends on its own host name only: entries added beside it, and
// entries removed, leave it where it was, in a new view as in the old one.
TEST(DosViewNames, AliasesDoNotMoveWhenSiblingsChange) {
  TempDir dir;
  dir.MakeDir("d/GeoWorks Ensemble");
  dir.MakeDir("d/Help Files");
  const auto aliasOf = [&](const std::string& host) {
    DosView view(dir.path());
    return view.DosPathOf(dir.Host("d/" + host));
  };
  const std::string ensemble = aliasOf("GeoWorks Ensemble");
  const std::string help = aliasOf("Help Files");
  dir.MakeDir("d/GeoWorks Archive");
  dir.MakeDir("d/GeoWorks Backup");
  dir.MakeDir("d/A long name");
  EXPECT_EQ(aliasOf("GeoWorks Ensemble"), ensemble);
  EXPECT_EQ(aliasOf("Help Files"), help);
  EXPECT_NE(aliasOf("GeoWorks Archive"), ensemble);
  std::filesystem::remove(dir.Host("d/A long name"));
  EXPECT_EQ(aliasOf("GeoWorks Ensemble"), ensemble);
}

// A search for names only delivers regular files without a look at them
// (date, time and size 0, no read-only bit, so a file removed meanwhile
// still shows), but directories and links as a full search does; a full
// search of the same directory afterwards gives every file its details.
TEST(DosViewSearch, ASearchForNamesOnlyLooksAtNoFile) {
  TempDir dir;
  dir.WriteFile("d/FILE.TXT", "12345");
  dir.WriteFile("d/GONE.TXT", "x");
  dir.WriteFile("elsewhere/target", "123");
  dir.MakeDir("d/SUB");
  ASSERT_EQ(::symlink("../elsewhere/target", dir.Host("d/link").c_str()), 0);
  ASSERT_EQ(::chmod(dir.Host("d/FILE.TXT").c_str(), 0444), 0);
  SetModified(dir.Host("d/FILE.TXT"), LocalTime(2022, 6, 15, 17, 30, 44));
  DosView view(dir.path());
  FindRecord record;
  ASSERT_EQ(view.FindFirst("D\\*.*", record, false), kStatusOk);
  std::filesystem::remove(dir.Host("d/GONE.TXT"));
  std::vector<Found> names{{record.name, record}};
  while (view.FindNext(record) == kStatusOk) names.push_back({record.name, record});
  ASSERT_EQ(Names(names),
            (std::vector<std::string>{".", "..", "FILE.TXT", "GONE.TXT", "LINK", "SUB"}));
  for (const Found& f : names) {
    SCOPED_TRACE(f.name);
    const bool file = f.name == "FILE.TXT" || f.name == "GONE.TXT";
    // Archive for the files and the link, directory for the others.
    EXPECT_EQ(f.record.attributes, file || f.name == "LINK" ? 0x20 : 0x10);
    if (file) {
      EXPECT_EQ(f.record.size, 0u);
      EXPECT_EQ(f.record.date, 0);
    }
  }
  EXPECT_EQ(names[4].record.size, 3u);  // the link, looked at through to its file
  EXPECT_NE(names[4].record.date, 0);
  // What a full search tells.
  const std::vector<Found> full = Search(view, "D\\*.*");
  ASSERT_EQ(Names(full), (std::vector<std::string>{".", "..", "FILE.TXT", "LINK", "SUB"}));
  EXPECT_EQ(full[2].record.size, 5u);
  EXPECT_EQ(full[2].record.attributes, 0x20 | 0x01);  // archive, read-only
  EXPECT_EQ(full[2].record.date, DosDate(2022, 6, 15));
  EXPECT_EQ(full[2].record.time, DosTime(17, 30, 44));
}

// Devices, FIFOs and sockets are no entries of the view.
TEST(DosViewNames, FifosAreNotListed) {
  TempDir dir;
  dir.WriteFile("d/A.000", "x");
  ASSERT_EQ(::mkfifo(dir.Host("d/PIPE.000").c_str(), 0600), 0);
  DosView view(dir.path());
  EXPECT_EQ(Names(Search(view, dir.Dos("d") + "\\*.*")),
            (std::vector<std::string>{".", "..", "A.000"}));
  HostEntry entry;
  EXPECT_EQ(view.FindHostEntry(dir.Dos("d") + "\\PIPE.000", entry), kStatusNotFound);
}

// The host's pseudo file systems show as empty directories.
TEST(DosViewNames, ProcIsEmpty) {
  DosView view("/");
  FindRecord record;
  if (view.FindFirst("C:\\PROC\\SELF\\*.*", record) == kStatusNotFound) {
    EXPECT_EQ(Names(Search(view, "C:\\PROC\\*.*")), (std::vector<std::string>{".", ".."}));
  } else {
    GTEST_SKIP() << "/proc is no proc file system here";
  }
}

// Exact host names (any length, blanks, UTF-8) name their entries; the DOS
// form of a path shows every component under its DOS name.
TEST(DosViewNames, HostNamesAndTheirDosForm) {
  TempDir dir;
  dir.WriteFile("old pc/Briefe an die Bank.000", "x");
  dir.MakeDir("old pc/W\xC3\xBCrfel");
  DosView view(dir.path());
  HostEntry entry;
  ASSERT_EQ(view.FindHostEntry(dir.Host("old pc/Briefe an die Bank.000"), entry), kStatusOk);
  EXPECT_FALSE(entry.directory);
  EXPECT_TRUE(HasShape(entry.dosName, "BRI~????.000")) << entry.dosName;
  std::string oldPc;
  ASSERT_EQ(view.DosForm(dir.Host("old pc"), oldPc), kStatusOk);
  EXPECT_EQ(entry.dosDirectory, oldPc + "\\");
  ASSERT_EQ(view.FindHostEntry(dir.Host("old pc/W\xC3\xBCrfel"), entry), kStatusOk);
  EXPECT_TRUE(entry.directory);
  EXPECT_EQ(entry.dosName, "W\x9ARFEL");
  EXPECT_EQ(view.FindHostEntry(dir.Host("old pc/briefe an die bank.000"), entry), kStatusNotFound);
  // A code page 437 spelling of a UTF-8 name leads to it too.
  std::string form;
  ASSERT_EQ(view.DosForm(dir.Dos("old pc") + "\\w\x81rfel\\", form), kStatusOk);
  EXPECT_EQ(form, oldPc + "\\W\x9ARFEL");
}

// A directory that is there but cannot be read fails its search with a
// status of its own, not as an empty directory.
TEST(DosViewSearch, AnUnreadableDirectoryIsNoEmptyOne) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  TempDir dir;
  dir.WriteFile("locked/A.000", "x");
  ::chmod(dir.Host("locked").c_str(), 0);
  DosView view(dir.path());
  FindRecord record;
  EXPECT_EQ(view.FindFirst(dir.Dos("locked") + "\\*.*", record), kStatusAccessDenied);
  ::chmod(dir.Host("locked").c_str(), 0700);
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
      {geo + "\\README.", dir.Host("Geo/README")},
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
  EXPECT_EQ(directory, dir.Dos("").substr(3) + "\\SUB~E6OV\\INNER");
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

// A DOS name (an alias or a name of its own) that is another entry's exact
// host name would lead a path to that entry, which a path finds by its host
// name first: one entry would be listed twice and the other hidden. Such a
// name is taken, so every entry is listed once and its listed name, also
// with the dot of a name without extension, resolves to it.
TEST(DosViewNames, NoNameLeadsToAnotherEntry) {
  struct Case {
    std::string label;
    std::vector<std::string> hosts;
  };
  const std::vector<Case> cases = {
      // Raw bytes equal to the alias of the other name ("\x8eRG~IAAN.RG_").
      {"alias",
       {"\x8eRG~IAAN.RG_",
        "\xC3\xA4rge.rg\x1f"
        "eo"}},
      // Raw bytes equal to the code page 437 spelling of a UTF-8 8.3 name.
      {"utf-8 spelling", {"\x8eR", "\xC3\xA4r"}},
      {"utf-8 spelling, other case", {"\x8eRGER.TXT", "\xC3\xA4rger.txt"}},
      // "README." is what a walk opens for README.
      {"trailing dot", {"README.", "readme"}},
      {"no clash", {"plain.txt", "Long name.txt"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (const std::string& host : c.hosts) dir.WriteFile("d/" + host, host);
    DosView view(dir.path());
    const std::string d = dir.Dos("d") + "\\";
    std::vector<std::string> reached;
    for (const Found& f : Search(view, d + "*.*")) {
      if (f.name == "." || f.name == "..") continue;
      std::string host;
      ASSERT_EQ(view.Resolve(d + f.name, host), kStatusOk) << c.label;
      reached.push_back(host);
      if (f.name.find('.') == std::string::npos) {
        std::string dotted;
        ASSERT_EQ(view.Resolve(d + f.name + ".", dotted), kStatusOk) << c.label;
        EXPECT_EQ(dotted, host) << c.label << ": " << f.name;
      }
    }
    std::vector<std::string> expected;
    for (const std::string& host : c.hosts) expected.push_back(dir.Host("d/" + host));
    std::sort(reached.begin(), reached.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(reached, expected) << c.label;
  }
}

// Long names come in the order a user reads them, among the 8.3 names,
// not in the order of their aliases' hash characters.
TEST(DosViewNames, LongNamesInTheOrderTheUserReads) {
  TempDir dir;
  std::vector<std::string> hosts;
  for (int i = 1; i <= 12; ++i) {
    hosts.push_back("Schreiben Nummer " + std::string(i < 10 ? "0" : "") + std::to_string(i));
  }
  // 8.3 names fall among them by their DOS names.
  hosts.insert(hosts.begin(), "schreib.txt");
  hosts.push_back("schreibf.geo");
  hosts.insert(hosts.begin(), "Anlage 2.geo");
  for (const std::string& host : hosts) dir.WriteFile("d/" + host, host);
  DosView view(dir.path());
  const std::string d = dir.Dos("d") + "\\";
  std::vector<std::string> listed;
  for (const Found& f : Search(view, d + "*.*")) {
    if (f.name == "." || f.name == "..") continue;
    std::string host;
    ASSERT_EQ(view.Resolve(d + f.name, host), kStatusOk);
    listed.push_back(host.substr(host.rfind('/') + 1));
  }
  EXPECT_EQ(listed, hosts);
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
      {".", 0x10, 0},         {"..", 0x10, 0},
      {"GIT~FFHB", 0x12, 0},  // ".GIT" and ".HIDDEN" come first
      {"HID~L6H5", 0x22, 0},  {"DANGLING", 0x20, 7},
      {"FOLDER", 0x10, 0},    {"HUGE.BIN", 0x20, 0xFFFFFFFFu},
      {"LINKED", 0x10, 0},    {"LOCKED.TXT", 0x21, 0},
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

// Files of one directory that share a modification time and files that do
// not, in turns, each get their own packed time in one search.
TEST(DosViewEntries, SharedAndOwnTimesInTurns) {
  const std::time_t first = LocalTime(2001, 2, 3, 4, 5, 6);
  const std::time_t second = LocalTime(2019, 11, 12, 13, 14, 16);
  const std::pair<std::string, std::time_t> files[] = {{"A", first}, {"B", first},  {"C", second},
                                                       {"D", first}, {"E", second}, {"F", second}};
  TempDir dir;
  for (const auto& [name, when] : files) {
    dir.WriteFile(name, "");
    ASSERT_TRUE(SetModified(dir.Host(name), when));
  }
  DosView view(dir.path());
  std::vector<Found> found = Search(view, "?");
  // "." matches as well.
  found.erase(
      std::remove_if(found.begin(), found.end(), [](const Found& f) { return f.name == "."; }),
      found.end());
  ASSERT_EQ(found.size(), 6u);
  for (std::size_t i = 0; i < found.size(); ++i) {
    const bool isFirst = files[i].second == first;
    EXPECT_EQ(found[i].name, files[i].first);
    EXPECT_EQ(found[i].record.date, isFirst ? DosDate(2001, 2, 3) : DosDate(2019, 11, 12))
        << files[i].first;
    EXPECT_EQ(found[i].record.time, isFirst ? DosTime(4, 5, 6) : DosTime(13, 14, 16))
        << files[i].first;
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

// The entry a wildcard search has just delivered is found without a
// resolution only when that is what the path resolves to: host names that
// differ in case alone, a name with and without its final dot, a host name
// that is another entry's DOS name, directories and links. Other spellings
// and earlier entries go the usual way.
TEST(DosViewSearch, TheFileJustDeliveredIsTheOneItsPathResolvesTo) {
  TempDir dir;
  for (const char* name : {"abc.txt", "ABC.TXT", "NAME", "NAME.", "a very long name.document",
                           "plain.000", "ABC~0000.TXT"}) {
    dir.WriteFile(std::string("s/") + name, name);
  }
  dir.MakeDir("s/sub");
  ASSERT_EQ(::symlink("sub", dir.Host("s/tosub").c_str()), 0);
  ASSERT_EQ(::symlink("plain.000", dir.Host("s/toplain").c_str()), 0);
  for (const bool details : {false, true}) {
    SCOPED_TRACE(details);
    TestPlatform platform(dir.path());
    DosView& view = platform.dosView();
    FindRecord record;
    int hits = 0;
    std::string previous;
    for (int status = view.FindFirst("S\\*.*", record, details); status == kStatusOk;
         status = view.FindNext(record)) {
      const std::string name = record.name;
      std::vector<std::string> spellings = {"S\\" + name};
      if (name.find('.') == std::string::npos) spellings.push_back("S\\" + name + ".");
      for (const std::string& path : spellings) {
        SCOPED_TRACE(path);
        std::string_view directory;
        std::string_view hostName;
        const bool delivered = view.DeliveredFile(path, directory, hostName);
        std::string host;
        ASSERT_EQ(view.Resolve(path, host), kStatusOk);
        if (!delivered) continue;
        ++hits;
        EXPECT_EQ(std::string(directory) + "/" + std::string(hostName), host);
        EXPECT_TRUE(view.KnownRegularFile(host));
        std::size_t offset = 0;
        if (details) {
          EXPECT_GE(view.SearchDirectoryOf(host, offset), 0);
        }
      }
      // Not the way a walk names it, or not the entry just delivered.
      std::string lower = "s\\" + name;
      std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
      std::string_view directory;
      std::string_view hostName;
      EXPECT_FALSE(view.DeliveredFile(lower, directory, hostName));
      if (!previous.empty()) {
        EXPECT_FALSE(view.DeliveredFile(previous, directory, hostName));
      }
      previous = "S\\" + name;
    }
    // The ordinary files and the link to one are found so.
    EXPECT_GE(hits, 5);
  }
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
  EXPECT_EQ(Names(Search(view, p + "*.*")), (std::vector<std::string>{".", "..", "LON~UEEH"}));
  Search(view, dir.Dos("other") + "\\*.*");

  dir.MakeDir("p/Long dir a");
  dir.WriteFile("p/Long dir a/inside.txt", "a");
  dir.WriteFile("p/new.txt", "new");
  EXPECT_EQ(Names(Search(view, p + "*.*")),
            (std::vector<std::string>{".", "..", "LON~RGS2", "LON~UEEH", "NEW.TXT"}));
  std::string host;
  ASSERT_EQ(view.Resolve(p + "LON~UEEH\\INSIDE.TXT", host), kStatusOk);
  EXPECT_EQ(host, dir.Host("p/Long dir b/inside.txt"));
  ASSERT_EQ(view.Resolve(p + "LON~RGS2\\INSIDE.TXT", host), kStatusOk);
  EXPECT_EQ(host, dir.Host("p/Long dir a/inside.txt"));

  // A new view (a new run) gives the same names.
  DosView again(dir.path());
  ASSERT_EQ(again.Resolve(p + "LON~UEEH\\INSIDE.TXT", host), kStatusOk);
  EXPECT_EQ(host, dir.Host("p/Long dir b/inside.txt"));
}

// A directory searched, left behind and searched again delivers its files
// as a fresh look at them would: what was learnt of a file before is taken
// again only while the name still names the same file.
TEST(DosViewSearch, FilesSearchedAgainAreTheFilesThereNow) {
  TempDir dir;
  dir.WriteFile("p/a.txt", "abc");
  dir.WriteFile("p/b.txt", "bcdef");
  dir.WriteFile("p/.hid", "h");
  dir.WriteFile("p/ro.txt", "read only");
  ASSERT_EQ(::chmod(dir.Host("p/ro.txt").c_str(), 0444), 0);
  dir.WriteFile("other/x.txt", "x");
  ASSERT_TRUE(SetModified(dir.Host("p/b.txt"), LocalTime(2001, 2, 3, 4, 5, 6)));
  ASSERT_TRUE(SetModified(dir.Host("p/.hid"), LocalTime(1999, 12, 31, 23, 59, 58)));
  const std::string p = dir.Dos("p") + "\\*.*";
  const std::string other = dir.Dos("other") + "\\*.*";

  DosView view(dir.path());
  const std::vector<Found> first = Search(view, p);
  ASSERT_EQ(first.size(), 6u);
  EXPECT_EQ(first[3].name, "A.TXT");  // behind ".HID"
  EXPECT_EQ(first[4].name, "B.TXT");
  std::string hidden;
  for (const Found& f : first) {
    if ((f.record.attributes & 0x02) != 0) hidden = f.name;
  }
  ASSERT_FALSE(hidden.empty());
  Search(view, other);

  // a.txt is replaced by another file under its name.
  dir.WriteFile("p/a.new", "a longer text");
  ASSERT_TRUE(SetModified(dir.Host("p/a.new"), LocalTime(2010, 6, 7, 8, 9, 10)));
  ASSERT_EQ(::rename(dir.Host("p/a.new").c_str(), dir.Host("p/a.txt").c_str()), 0);
  const std::vector<Found> again = Search(view, p);
  ASSERT_EQ(Names(again), Names(first));
  for (std::size_t i = 2; i < again.size(); ++i) {
    const FindRecord& was = first[i].record;
    const FindRecord& now = again[i].record;
    if (again[i].name == "A.TXT") {
      EXPECT_EQ(now.size, 13u);
      EXPECT_EQ(now.date, DosDate(2010, 6, 7));
      EXPECT_EQ(now.time, DosTime(8, 9, 10));
      EXPECT_EQ(now.attributes, 0x20);
      continue;
    }
    EXPECT_EQ(now.size, was.size) << again[i].name;
    EXPECT_EQ(now.date, was.date) << again[i].name;
    EXPECT_EQ(now.time, was.time) << again[i].name;
    EXPECT_EQ(now.attributes, was.attributes) << again[i].name;
  }
  const auto record = [&](const std::vector<Found>& found, const std::string& name) {
    for (const Found& f : found) {
      if (f.name == name) return f.record;
    }
    ADD_FAILURE() << name;
    return FindRecord{};
  };
  EXPECT_EQ(record(again, "B.TXT").date, DosDate(2001, 2, 3));
  EXPECT_EQ(record(again, "B.TXT").time, DosTime(4, 5, 6));
  EXPECT_EQ(record(again, "B.TXT").size, 5u);
  EXPECT_EQ(record(again, "RO.TXT").attributes, 0x21);
  EXPECT_EQ(record(again, hidden).attributes, 0x22);
  EXPECT_EQ(record(again, hidden).date, DosDate(1999, 12, 31));

  // A new view (a new run) sees the same.
  DosView fresh(dir.path());
  const std::vector<Found> seen = Search(fresh, p);
  ASSERT_EQ(seen.size(), again.size());
  for (std::size_t i = 2; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].record.size, again[i].record.size) << seen[i].name;
    EXPECT_EQ(seen[i].record.date, again[i].record.date) << seen[i].name;
    EXPECT_EQ(seen[i].record.time, again[i].record.time) << seen[i].name;
    EXPECT_EQ(seen[i].record.attributes, again[i].record.attributes) << seen[i].name;
  }
}

// ".." of a subdirectory is its parent, as the path leads to it, with the
// parent's own date; also where the subdirectory is reached through a link.
TEST(DosViewSearch, DotDotIsTheParentOnThePath) {
  TempDir dir;
  dir.MakeDir("p/sub");
  dir.MakeDir("q");
  ASSERT_EQ(::symlink("../p/sub", dir.Host("q/link").c_str()), 0);
  ASSERT_TRUE(SetModified(dir.Host("p"), LocalTime(2003, 4, 5, 6, 7, 8)));
  ASSERT_TRUE(SetModified(dir.Host("q"), LocalTime(2004, 5, 6, 7, 8, 10)));
  DosView view(dir.path());
  const std::vector<Found> p = Search(view, dir.Dos("p") + "\\*.*");
  ASSERT_GE(p.size(), 1u);
  EXPECT_EQ(p[0].record.date, DosDate(2003, 4, 5));
  const std::vector<Found> sub = Search(view, dir.Dos("p") + "\\SUB\\*.*");
  ASSERT_EQ(sub.size(), 2u);
  EXPECT_EQ(sub[1].record.attributes, 0x10);
  EXPECT_EQ(sub[1].record.date, DosDate(2003, 4, 5));
  EXPECT_EQ(sub[1].record.time, DosTime(6, 7, 8));
  const std::vector<Found> linked = Search(view, dir.Dos("q") + "\\LINK\\*.*");
  ASSERT_EQ(linked.size(), 2u);
  EXPECT_EQ(linked[1].record.date, DosDate(2004, 5, 6));
  EXPECT_EQ(linked[1].record.time, DosTime(7, 8, 10));
  // Without the parent's listing at hand it is looked at.
  DosView atOnce(dir.Host("q/link"));
  const std::vector<Found> direct = Search(atOnce, "*.*");
  ASSERT_EQ(direct.size(), 2u);
  EXPECT_EQ(direct[1].record.date, DosDate(2004, 5, 6));
}

// A path through directories the view cannot open for want of a descriptor
// is not made up of the names as written: an alias, a directory's or a
// file's, names no host entry. The path resolves once a descriptor is free.
TEST(DosViewSearch, NoPathIsGuessedWithoutAFreeDescriptor) {
  if (testing::kSanitizersNeedDescriptors) {
    GTEST_SKIP() << "the sanitizers' own checks need free descriptors";
  }
  TempDir dir;
  dir.WriteFile("Long directory/a long name.dat", "x");
  std::string path;
  {
    DosView probe(dir.path());
    const std::vector<Found> directories = Search(probe, "*.*");
    ASSERT_EQ(directories.size(), 3u);  // ".", ".." and the directory
    const std::vector<Found> files = Search(probe, directories[2].name + "\\*.DAT");
    ASSERT_EQ(files.size(), 1u);
    path = directories[2].name + "\\" + files[0].name;
  }
  DosView view(dir.path());
  std::string host;
  int status = kStatusOk;
  {
    NoFreeDescriptor limit;
    ASSERT_TRUE(limit.ok());
    status = view.Resolve(path, host);
  }
  EXPECT_EQ(status, kStatusTooManyFiles) << host;
  ASSERT_EQ(view.Resolve(path, host), kStatusOk);
  EXPECT_EQ(host, dir.Host("Long directory/a long name.dat"));
}

// The heap the process holds now (glibc's count), or 0 where the
// allocations go elsewhere (a sanitizer's allocator).
std::size_t HeldHeap() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return 0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
  return 0;
#else
  const struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
#else
  const struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

// What the view holds grows little with the directories a walk of a tree
// passes and the entries of a directory it searches: the collection of a
// tree (every directory searched for its subdirectories, breadth-first)
// keeps of a directory without subdirectories its names and little more,
// the walk that lists each directory again keeps nothing of it once it has
// gone on, and a large directory takes little more than its names while
// it is searched.
TEST(DosViewMemory, GrowsLittleWithDirectoriesAndEntries) {
  if (HeldHeap() == 0) GTEST_SKIP() << "the heap is not glibc's";
  TempDir dir;
  constexpr int kDirectories = 300;
  constexpr int kFiles = 4000;
  char name[96];
  for (int d = 0; d < kDirectories; ++d) {
    for (int f = 0; f < 4; ++f) {
      std::snprintf(name, sizeof name, "t/Project folder %d/Letter to the editor %05d.geo", d,
                    d * 4 + f);
      dir.WriteFile(name, "");
    }
  }
  dir.WriteFile("other/x.txt", "");
  std::size_t nameBytes = 0;
  for (int f = 0; f < kFiles; ++f) {
    std::snprintf(name, sizeof name, "big/Letter to the editor %05d.geo", f);
    dir.WriteFile(name, "");
    nameBytes += std::strlen(name) - 4;
  }

  const std::size_t before = HeldHeap();
  DosView view(dir.path());
  std::vector<std::string> directories = {dir.Dos("t")};
  FindRecord record;
  for (std::size_t i = 0; i < directories.size(); ++i) {
    for (int status = view.FindFirst(directories[i] + "\\*.*", record, false); status == kStatusOk;
         status = view.FindNext(record)) {
      if ((record.attributes & 0x10) != 0 && record.name[0] != '.') {
        directories.push_back(directories[i] + "\\" + record.name);
      }
    }
  }
  ASSERT_EQ(directories.size(), kDirectories + 1u);
  const std::size_t collected = HeldHeap() - before;
  std::sort(directories.begin() + 1, directories.end());
  int files = 0;
  for (const std::string& directory : directories) {
    for (int status = view.FindFirst(directory + "\\*.*", record, false); status == kStatusOk;
         status = view.FindNext(record)) {
      if ((record.attributes & 0x10) == 0) ++files;
    }
  }
  EXPECT_EQ(files, kDirectories * 4);
  // One directory more, so that the last one walked is left behind too.
  ASSERT_EQ(view.FindFirst(dir.Dos("other") + "\\NONE", record, false), kStatusNotFound);
  const std::size_t walked = HeldHeap() - before;
  // The test's own paths of the directories count too (about 130 bytes a
  // directory).
  EXPECT_LT(collected, kDirectories * 1000u) << collected / kDirectories << " bytes a directory";
  EXPECT_LT(walked, kDirectories * 600u) << walked / kDirectories << " bytes a directory";

  const std::size_t beforeBig = HeldHeap();
  ASSERT_EQ(view.FindFirst(dir.Dos("big") + "\\*.*", record, false), kStatusOk);
  const std::size_t big = HeldHeap() - beforeBig;
  EXPECT_LT(big, nameBytes + kFiles * 64u)
      << (big - nameBytes) / kFiles << " bytes an entry besides its name";
}

}  // namespace
}  // namespace velor
