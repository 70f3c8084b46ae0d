#include "platform/posix_platform.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace velor {
namespace {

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
