#include "platform/posix_platform.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/posix_read_ahead.h"
#include "support/descriptor_limit.h"
#include "support/read_ahead_checks.h"
#include "support/temp_dir.h"

namespace velor {
namespace {

using testing::NoFreeDescriptor;
using testing::OpenDescriptors;
using testing::SettledDescriptors;
using testing::TempDir;

// Only regular files are opened. A directory or a device is refused, and so
// is a FIFO, at once: reading it would wait for a writer for ever.
TEST(PosixFiles, OnlyRegularFilesAreOpened) {
  TempDir dir;
  dir.WriteFile("FILE.TXT", "text");
  dir.MakeDir("SUB");
  ASSERT_EQ(::mkfifo(dir.Host("PIPE").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("/dev/null", dir.Host("DEVICE").c_str()), 0);
  ASSERT_EQ(::symlink("FILE.TXT", dir.Host("LINK").c_str()), 0);
  PosixPlatform platform(dir.path());
  struct Case {
    const char* name;
    OpenStatus status;
    Access access;
    int result;
  };
  const Case cases[] = {
      {"FILE.TXT", OpenStatus::kOld, Access::kRead, kStatusOk},
      {"FILE.TXT", OpenStatus::kUnknown, Access::kWrite, kStatusOk},
      {"LINK", OpenStatus::kOld, Access::kRead, kStatusOk},
      {"SUB", OpenStatus::kOld, Access::kRead, kStatusAccessDenied},
      {"PIPE", OpenStatus::kOld, Access::kRead, kStatusAccessDenied},
      {"PIPE", OpenStatus::kUnknown, Access::kWrite, kStatusAccessDenied},
      {"DEVICE", OpenStatus::kOld, Access::kRead, kStatusAccessDenied},
      {"DEVICE", OpenStatus::kUnknown, Access::kWrite, kStatusAccessDenied},
  };
  // Should an open of the FIFO wait after all, the test ends by the alarm
  // instead of hanging.
  ::alarm(10);
  for (const Case& c : cases) {
    int handle = -1;
    EXPECT_EQ(platform.OpenFile(c.name, c.status, c.access, handle), c.result) << c.name;
    if (c.result == kStatusOk) {
      // The file reads as usual, without O_NONBLOCK's short answers.
      if (c.access == Access::kRead) {
        char buffer[8];
        std::size_t got = 0;
        EXPECT_EQ(platform.ReadFile(handle, buffer, sizeof buffer, got), kStatusOk);
        EXPECT_EQ(std::string(buffer, got), "text");
      }
      EXPECT_EQ(platform.CloseFile(handle), kStatusOk);
    }
  }
  ::alarm(0);
}

// While a directory is searched, its files open by their names in it and
// keep every rule of an open: links are followed, a link that leads
// nowhere is no file, a FIFO, a device or a directory is refused. Files
// elsewhere, and files opened after the search, open as before.
TEST(PosixFiles, OpensDuringASearchKeepTheirRules) {
  TempDir dir;
  dir.WriteFile("s/a.txt", "text");
  dir.WriteFile("elsewhere/target", "target");
  dir.MakeDir("s/sub");
  ASSERT_EQ(::symlink("../elsewhere/target", dir.Host("s/link").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", dir.Host("s/dangling").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/null", dir.Host("s/device").c_str()), 0);
  ASSERT_EQ(::mkfifo(dir.Host("s/PIPE").c_str(), 0644), 0);
  PosixPlatform platform(dir.path());
  const auto read = [&](const char* path, std::string& text) {
    int handle = -1;
    const int status = platform.OpenFile(path, OpenStatus::kOld, Access::kRead, handle);
    if (status != kStatusOk) return status;
    char buffer[16];
    std::size_t got = 0;
    EXPECT_EQ(platform.ReadFile(handle, buffer, sizeof buffer, got), kStatusOk);
    text.assign(buffer, got);
    EXPECT_EQ(platform.CloseFile(handle), kStatusOk);
    return status;
  };
  ::alarm(10);
  FindRecord record;
  int delivered = 0;
  for (int status = platform.FindFirst("S\\*.*", record); status == kStatusOk;
       status = platform.FindNext(record)) {
    ++delivered;
    std::string text;
    EXPECT_EQ(read("S\\A.TXT", text), kStatusOk);
    EXPECT_EQ(text, "text");
    EXPECT_EQ(read("S\\LINK", text), kStatusOk);
    EXPECT_EQ(text, "target");
    EXPECT_EQ(read("ELSEWHERE\\TARGET", text), kStatusOk);
    EXPECT_EQ(text, "target");
    EXPECT_EQ(read("S\\DANGLING", text), kStatusNotFound);
    EXPECT_EQ(read("S\\NOSUCH", text), kStatusNotFound);
    EXPECT_EQ(read("S\\DEVICE", text), kStatusAccessDenied);
    EXPECT_EQ(read("S\\PIPE", text), kStatusAccessDenied);
    EXPECT_EQ(read("S\\SUB", text), kStatusAccessDenied);
  }
  ::alarm(0);
  // ".", "..", A.TXT, DANGLING, LINK, SUB: the FIFO and the device are not
  // listed.
  EXPECT_EQ(delivered, 6);
  std::string text;
  EXPECT_EQ(read("S\\A.TXT", text), kStatusOk);
  EXPECT_EQ(text, "text");
}

// Files announced during a search, as each is listed, are read ahead, and
// open, read, seek and size as the same files opened without reading
// ahead; files read whole are also offered where they are held.
TEST(PosixFiles, FilesReadAheadOpenAsBefore) {
  TempDir dir;
  for (const std::size_t size : {0u, 100u, 65536u, 65537u, 200000u}) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 253);
    dir.WriteFile("s/F" + std::to_string(size) + ".DAT", bytes);
  }
  ASSERT_EQ(::symlink("F100.DAT", dir.Host("s/LINK").c_str()), 0);
  dir.MakeDir("s/SUB");

  // Everything a reader sees of each listed entry, in turn.
  const auto seen = [&](unsigned threads, bool& held) {
    PosixPlatform platform(dir.path());
    platform.SetReadAheadThreads(threads);
    std::vector<std::string> names;
    FindRecord record;
    for (int status = platform.FindFirst("S\\*.*", record); status == kStatusOk;
         status = platform.FindNext(record)) {
      names.push_back(std::string("S\\") + record.name);
      platform.ExpectRead(names.back());
    }
    return testing::ReadEachAsAReader(platform, names, held);
  };
  bool heldBefore = false;
  bool heldAhead = false;
  const std::string before = seen(0, heldBefore);
  EXPECT_EQ(seen(3, heldAhead), before);
  EXPECT_FALSE(heldBefore);
  EXPECT_TRUE(heldAhead);
  // The files and the link were read; the directories refused.
  EXPECT_NE(before.find("S\\F200000.DAT 0\n0 200000 0 200000 "), std::string::npos) << before;
  EXPECT_NE(before.find("S\\LINK 0\n0 100 0 100 "), std::string::npos) << before;
  EXPECT_NE(before.find("S\\SUB " + std::to_string(kStatusAccessDenied)), std::string::npos);
}

// The names the directory search lists in the working directory.
std::vector<std::string> Listed(PosixPlatform& platform) {
  std::vector<std::string> names;
  FindRecord record;
  for (int status = platform.FindFirst("*.*", record); status == kStatusOk;
       status = platform.FindNext(record)) {
    const std::string name = record.name;
    if (name != "." && name != "..") names.push_back(name);
  }
  return names;
}

// A file takes another's name in one step, and the directory search shows
// the change at once.
// An open that finds no free descriptor while the reading threads hold
// files open for their turn gets one: the held files are closed (and are
// opened again in their turn), and the file is found in a directory that
// could not be listed before.
TEST(PosixFiles, AnOpenWithoutAFreeDescriptorGetsThoseHeldForLater) {
  if (testing::kSanitizersNeedDescriptors) {
    GTEST_SKIP() << "the sanitizers' own checks need free descriptors";
  }
  TempDir dir;
  const std::string large(ReadAhead::kHeldLimit + 1000, 'x');
  for (int i = 0; i < 4; ++i) dir.WriteFile("S/L" + std::to_string(i) + ".DAT", large);
  dir.WriteFile("T/lower.dat", "wanted");
  PosixPlatform platform(dir.path());
  platform.SetReadAheadThreads(2);
  const int before = OpenDescriptors();
  FindRecord record;
  for (int status = platform.FindFirst("S\\*.DAT", record); status == kStatusOk;
       status = platform.FindNext(record)) {
    platform.ExpectRead(std::string("S\\") + record.name);
  }
  // The four files, held open (they are opened by their paths: nothing of
  // the directory searched is held for them).
  ASSERT_EQ(SettledDescriptors(before + 4), before + 4);
  int handle = -1;
  {
    NoFreeDescriptor limit;
    ASSERT_TRUE(limit.ok());
    ASSERT_EQ(platform.OpenFile("T\\LOWER.DAT", OpenStatus::kOld, Access::kRead, handle),
              kStatusOk);
  }
  char bytes[16];
  std::size_t got = 0;
  EXPECT_EQ(platform.ReadFile(handle, bytes, sizeof bytes, got), kStatusOk);
  EXPECT_EQ(std::string(bytes, got), "wanted");
  EXPECT_EQ(platform.CloseFile(handle), kStatusOk);
  // The files given up are read in their turn.
  ASSERT_EQ(platform.OpenFile("S\\L2.DAT", OpenStatus::kOld, Access::kRead, handle), kStatusOk);
  std::uint64_t size = 0;
  EXPECT_EQ(platform.FileSize(handle, size), kStatusOk);
  EXPECT_EQ(size, large.size());
  EXPECT_EQ(platform.CloseFile(handle), kStatusOk);
}

// A file whose directory cannot be listed for want of a descriptor is not
// looked for under the name as written, which for an alias names no host
// file, nor taken for missing: the descriptors the reading ahead holds are
// given up and the directory listed, or, when nothing holds any, the open
// or the search for the one name fails for want of a descriptor. The
// directory's listing was cut down to its subdirectories by the searches
// after it, so that it must be read again, unless the names kept when it
// was cut tell the alias (only once: a listing made from them keeps none).
TEST(PosixFiles, AnAliasWithoutAFreeDescriptorIsNoMissingFile) {
  if (testing::kSanitizersNeedDescriptors) {
    GTEST_SKIP() << "the sanitizers' own checks need free descriptors";
  }
  struct Case {
    bool readingAhead;  // the reading ahead holds descriptors for files to come
    bool open;          // the file is opened; else searched for by its name
    // T was listed again from the names kept when it was cut, so that its
    // names are gone and it must be read again.
    bool namesUsedUp;
    int status;
  };
  const Case cases[] = {
      {true, true, false, kStatusOk},
      {false, true, false, kStatusTooManyFiles},
      {true, false, false, kStatusOk},
      // The names kept when T was cut still tell the alias: no read.
      {false, false, false, kStatusOk},
      {true, false, true, kStatusOk},
      {false, false, true, kStatusTooManyFiles},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.open ? "open" : "search") +
                 (c.readingAhead ? ", descriptors held for later" : ", none held") +
                 (c.namesUsedUp ? ", names used up" : ""));
    TempDir dir;
    const std::string large(ReadAhead::kHeldLimit + 1000, 'x');
    for (int i = 0; i < 4; ++i) dir.WriteFile("S/L" + std::to_string(i) + ".DAT", large);
    dir.WriteFile("T/a long name.dat", "wanted");
    dir.MakeDir("U");
    PosixPlatform platform(dir.path());
    platform.SetReadAheadThreads(c.readingAhead ? 2 : 0);
    FindRecord record;
    ASSERT_EQ(platform.FindFirst("T\\*.DAT", record), kStatusOk);
    const std::string alias = record.name;
    ASSERT_NE(alias, "A LONG NAME.DAT");
    ASSERT_EQ(platform.FindNext(record), kStatusNotFound);
    if (c.namesUsedUp) {
      // Two searches elsewhere cut T (the first keeps it whole for the
      // names of its files), then T is searched again.
      ASSERT_EQ(platform.FindFirst("U\\*.*", record), kStatusOk);
      ASSERT_EQ(platform.FindFirst("S\\*.DAT", record), kStatusOk);
      ASSERT_EQ(platform.FindFirst("T\\*.DAT", record), kStatusOk);
      ASSERT_EQ(record.name, alias);
      ASSERT_EQ(platform.FindNext(record), kStatusNotFound);
    }
    const int before = OpenDescriptors();
    for (int status = platform.FindFirst("S\\*.DAT", record); status == kStatusOk;
         status = platform.FindNext(record)) {
      platform.ExpectRead(std::string("S\\") + record.name);
    }
    for (int status = platform.FindFirst("U\\*.*", record); status == kStatusOk;
         status = platform.FindNext(record)) {
    }
    if (c.readingAhead) {
      ASSERT_EQ(SettledDescriptors(before + 4), before + 4);
    }
    int handle = -1;
    int status = kStatusOk;
    {
      NoFreeDescriptor limit;
      ASSERT_TRUE(limit.ok());
      status = c.open ? platform.OpenFile("T\\" + alias, OpenStatus::kOld, Access::kRead, handle)
                      : platform.FindFirst("T\\" + alias, record);
    }
    EXPECT_EQ(status, c.status);
    if (status != kStatusOk) continue;
    if (!c.open) {
      EXPECT_EQ(std::string(record.name), alias);
      continue;
    }
    char bytes[16];
    std::size_t got = 0;
    EXPECT_EQ(platform.ReadFile(handle, bytes, sizeof bytes, got), kStatusOk);
    EXPECT_EQ(std::string(bytes, got), "wanted");
    EXPECT_EQ(platform.CloseFile(handle), kStatusOk);
  }
}

TEST(PosixFiles, ARenameReplacesTheFile) {
  TempDir dir;
  dir.WriteFile("OLD.INI", "old");
  dir.WriteFile("NEW.TMP", "new");
  PosixPlatform platform(dir.path());
  EXPECT_EQ(Listed(platform), (std::vector<std::string>{"NEW.TMP", "OLD.INI"}));
  EXPECT_EQ(platform.RenameFile("NEW.TMP", "old.ini"), kStatusOk);
  EXPECT_EQ(dir.ReadFile("OLD.INI"), "new");
  EXPECT_EQ(Listed(platform), (std::vector<std::string>{"OLD.INI"}));
  int handle = -1;
  EXPECT_EQ(platform.OpenFile("NEW.TMP", OpenStatus::kOld, Access::kRead, handle), kStatusNotFound);

  EXPECT_EQ(platform.RemoveFile("OLD.INI"), kStatusOk);
  EXPECT_EQ(Listed(platform), std::vector<std::string>{});
  EXPECT_EQ(platform.RemoveFile("OLD.INI"), kStatusNotFound);
  EXPECT_EQ(platform.RenameFile("NEW.TMP", "OLD.INI"), kStatusNotFound);
}

// A link keeps leading to its file: the file it names takes the content.
TEST(PosixFiles, ARenameOntoALinkReplacesTheLinkedFile) {
  TempDir dir;
  dir.WriteFile("real/SETTINGS.INI", "old");
  dir.WriteFile("NEW.TMP", "new");
  ASSERT_EQ(::symlink(dir.Host("real/SETTINGS.INI").c_str(), dir.Host("LINK.INI").c_str()), 0);
  PosixPlatform platform(dir.path());
  EXPECT_EQ(platform.RenameFile("NEW.TMP", "LINK.INI"), kStatusOk);
  struct stat st;
  ASSERT_EQ(::lstat(dir.Host("LINK.INI").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(dir.ReadFile("real/SETTINGS.INI"), "new");
}

}  // namespace
}  // namespace velor

namespace velor {
namespace {

// A new file is never made through a link: "new" refuses every link, and
// "unknown" opens what a link leads to but makes nothing where a dangling
// one points.
TEST(PosixFiles, NoFileIsMadeThroughALink) {
  TempDir dir;
  dir.WriteFile("TARGET.TXT", "text");
  ASSERT_EQ(::symlink(dir.Host("TARGET.TXT").c_str(), dir.Host("LINK").c_str()), 0);
  ASSERT_EQ(::symlink(dir.Host("GONE").c_str(), dir.Host("DANGLING").c_str()), 0);
  PosixPlatform platform(dir.path());
  int handle = -1;
  EXPECT_EQ(platform.OpenFile(dir.Dos("LINK"), OpenStatus::kNew, Access::kWrite, handle),
            kStatusFileExists);
  EXPECT_EQ(platform.OpenFile(dir.Dos("DANGLING"), OpenStatus::kNew, Access::kWrite, handle),
            kStatusFileExists);
  EXPECT_EQ(platform.OpenFile(dir.Dos("DANGLING"), OpenStatus::kUnknown, Access::kRead, handle),
            kStatusNotFound);
  EXPECT_NE(::access(dir.Host("GONE").c_str(), F_OK), 0);
  ASSERT_EQ(platform.OpenFile(dir.Dos("LINK"), OpenStatus::kUnknown, Access::kRead, handle), 0);
  platform.CloseFile(handle);
  ASSERT_EQ(platform.OpenFile(dir.Dos("NEW.TXT"), OpenStatus::kUnknown, Access::kRead, handle), 0);
  platform.CloseFile(handle);
  EXPECT_EQ(dir.ReadFile("NEW.TXT"), "");
}

// The database of an installed copy lies in share/velor beside bin/; one
// beside the program comes first.
TEST(PosixDirectories, TheDatabaseBesideTheProgramOrInShare) {
  TempDir dir;
  dir.MakeDir("bin");
  PosixPlatform platform(dir.path());
  const std::string bin = dir.Dos("bin") + "\\";
  EXPECT_EQ(platform.DataDirectory(bin, "VELOR.DAT"), bin) << "none anywhere";
  dir.WriteFile("share/velor/VELOR.DAT", "1000 A\r\n");
  EXPECT_EQ(platform.DataDirectory(bin, "VELOR.DAT"), dir.Dos("share/velor") + "\\");
  dir.WriteFile("bin/VELOR.DAT", "1000 B\r\n");
  EXPECT_EQ(platform.DataDirectory(bin, "VELOR.DAT"), bin);
  // The settings file stays beside a program whose directory takes files.
  EXPECT_EQ(platform.SettingsDirectory(bin, "VELOR.INI"), bin);
}

TEST(PosixText, HomeAndHostErrorTexts) {
  const char* before = std::getenv("HOME");
  const std::string saved = before != nullptr ? before : "";
  ASSERT_EQ(::setenv("HOME", "/home/alice", 1), 0);
  PosixPlatform platform;
  EXPECT_EQ(platform.ExpandHome("~/geo works"), "/home/alice/geo works");
  EXPECT_EQ(platform.ExpandHome("~"), "/home/alice");
  EXPECT_EQ(platform.ExpandHome("~bob/geo"), "~bob/geo");
  EXPECT_EQ(platform.ExpandHome("C:\\GEO~1"), "C:\\GEO~1");
  EXPECT_EQ(platform.StatusText(kStatusOtherBase + ENOSPC), "No space left on device");
  EXPECT_EQ(platform.StatusText(kStatusBrokenPipe), "Broken pipe");
  EXPECT_EQ(platform.StatusText(kStatusAccessDenied), "");
  if (before != nullptr) {
    ::setenv("HOME", saved.c_str(), 1);
  } else {
    ::unsetenv("HOME");
  }
}

}  // namespace
}  // namespace velor
