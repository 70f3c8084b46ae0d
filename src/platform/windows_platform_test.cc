// The Windows platform against a real directory tree made in the temporary
// directory: DOS names as the volume gives them (never assumed: Wine makes
// short names of its own), listing order, attributes, dates, resolution of
// names back to files, file operations and the settings directory.
#include "platform/windows_platform.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <gtest/gtest.h>
#include <windows.h>
#undef WriteConsole
#undef GetCurrentDirectory
#undef ReplaceFile

#include <string>
#include <vector>

#include "platform/dos_names.h"

namespace velor {
namespace {

// The process id seeds the number and a taken name moves it on by one, so creating the directory
// is what claims the name. The remainder keeps at most six digits: id 1234567 gives "vw234567",
// eight characters that fit a DOS name without shortening.
std::wstring TempRoot() {
  wchar_t base[MAX_PATH];
  ::GetTempPathW(MAX_PATH, base);
  for (unsigned n = ::GetCurrentProcessId();; ++n) {
    std::wstring path = std::wstring(base) + L"vw" + std::to_wstring(n % 1000000);
    if (::CreateDirectoryW(path.c_str(), nullptr)) return path;
  }
}

// CREATE_ALWAYS empties a file that is already there, so a test can write the same name again. A
// failed ASSERT leaves only this helper: the failure is recorded, but the calling test goes on.
void WriteBytes(const std::wstring& path, const std::string& bytes) {
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(h);
}

void Stamp(const std::wstring& path, WORD year, WORD month, WORD day, WORD hour, WORD minute,
           WORD second) {
  // The 0 after the month is the day of the week, which SystemTimeToFileTime ignores.
  SYSTEMTIME local{year, month, 0, day, hour, minute, second, 0};
  FILETIME localTime;
  FILETIME utc;
  ASSERT_TRUE(::SystemTimeToFileTime(&local, &localTime));
  // SetFileTime takes UTC, hence the conversion. It applies the offset in force now, not the one
  // of the stamped date, so exact comparisons need the platform to convert back with the same
  // offset.
  ASSERT_TRUE(::LocalFileTimeToFileTime(&localTime, &utc));
  HANDLE h = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ::SetFileTime(h, nullptr, nullptr, &utc);
  ::CloseHandle(h);
}

// Works depth first, because RemoveDirectoryW takes only an empty directory. Files lose their
// attributes before deletion, since DeleteFileW refuses a read-only one, and the search is closed
// before its directory is removed.
void RemoveTree(const std::wstring& path) {
  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileW((path + L"\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = data.cFileName;
      // Following these two would recurse into the same directory without end, or climb out of the
      // tree and delete what lies beside it.
      if (name == L"." || name == L"..") continue;
      const std::wstring child = path + L"\\" + name;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(child);
      } else {
        ::SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(child.c_str());
      }
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
  }
  ::RemoveDirectoryW(path.c_str());
}

// Any status but kStatusOk ends the list, so a failed search and one without matches both come
// back empty. The one record is filled anew by each call and copied before the next.
std::vector<FindRecord> List(Platform& platform, const std::string& pattern) {
  std::vector<FindRecord> records;
  FindRecord record;
  for (int status = platform.FindFirst(pattern, record); status == kStatusOk;
       status = platform.FindNext(record)) {
    records.push_back(record);
  }
  return records;
}

// A platform whose program directory takes no files, so that the settings
// move to a directory of the test's.
class ReadOnlyProgramDirectory : public WindowsPlatform {
 public:
  explicit ReadOnlyProgramDirectory(std::wstring fallback) : fallback_(std::move(fallback)) {}

 protected:
  // The answer is no whatever the directory, so a test reaches the fallback without changing
  // access rights on the real tree.
  bool DirectoryWritable(const std::wstring&) override { return false; }
  std::wstring SettingsFallbackDirectory() override { return fallback_; }

 private:
  std::wstring fallback_;
};

class WindowsPlatformTest : public ::testing::Test {
 protected:
  // The directory is made first, so that DosPathOf is asked about one that exists. Its DOS path
  // has to come from the platform, because the temporary directory may itself have long names
  // above it.
  void SetUp() override {
    root_ = TempRoot();
    dosRoot_ = platform_.DosPathOf(root_);
  }
  void TearDown() override { RemoveTree(root_); }

  // Host and Dos name the same entry from two sides: tests prepare and inspect files through Host
  // with plain Windows calls, and put the Dos path to the platform under test.
  std::wstring Host(const std::wstring& relative) const { return root_ + L"\\" + relative; }
  std::string Dos(const std::string& relative) const { return dosRoot_ + "\\" + relative; }

  WindowsPlatform platform_;
  std::wstring root_;
  std::string dosRoot_;
};

TEST_F(WindowsPlatformTest, ListsDotsThenEntriesSortedByDosNameWithTheirAttributes) {
  WriteBytes(Host(L"ZETA.TXT"), "zz");
  WriteBytes(Host(L"alpha.doc"), "a");
  ::CreateDirectoryW(Host(L"MIDDLE").c_str(), nullptr);
  WriteBytes(Host(L"HIDDEN.SYS"), "");
  ::SetFileAttributesW(Host(L"HIDDEN.SYS").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
  const std::vector<FindRecord> records = List(platform_, Dos("*.*"));
  // Two dot entries and the four made above; the hidden file counts, so a search must not leave it
  // out.
  ASSERT_EQ(records.size(), 6u);
  EXPECT_STREQ(records[0].name, ".");
  EXPECT_STREQ(records[1].name, "..");
  EXPECT_TRUE(records[0].attributes & 0x10);
  EXPECT_STREQ(records[2].name, "ALPHA.DOC");  // a lower-case 8.3 name shows upper-cased
  EXPECT_STREQ(records[3].name, "HIDDEN.SYS");
  // In the DOS attribute byte 0x02 marks a hidden entry and 0x10 a directory.
  EXPECT_TRUE(records[3].attributes & 0x02);
  EXPECT_STREQ(records[4].name, "MIDDLE");
  EXPECT_EQ(records[4].attributes & 0x10, 0x10);
  EXPECT_STREQ(records[5].name, "ZETA.TXT");
  EXPECT_EQ(records[5].size, 2u);
  // A pattern selects by DOS name, and an exact name finds one entry.
  const std::vector<FindRecord> doc = List(platform_, Dos("*.DOC"));
  ASSERT_EQ(doc.size(), 1u);
  EXPECT_STREQ(doc[0].name, "ALPHA.DOC");
  // The pattern is in lower case and the file in upper case, so matching must ignore case.
  EXPECT_EQ(List(platform_, Dos("zeta.txt")).size(), 1u);
  EXPECT_TRUE(List(platform_, Dos("NOTHERE\\*.*")).empty());
}

TEST_F(WindowsPlatformTest, ADriveRootListsNoDots) {
  // The first three characters are the drive, the colon and the backslash: "C:\TEMP\VW1234" gives
  // the pattern "C:\*.*".
  const std::vector<FindRecord> records = List(platform_, dosRoot_.substr(0, 3) + "*.*");
  for (const FindRecord& record : records) {
    EXPECT_STRNE(record.name, ".");
    EXPECT_STRNE(record.name, "..");
  }
}

TEST_F(WindowsPlatformTest, LongNamesAppearAsValidShortNamesThatLeadBackToTheirFiles) {
  // The first two names differ only late in the base and share an extension, so plain cutting
  // would make them collide. The third has a blank and a base of nine characters, and the last has
  // characters that code page 437 lacks.
  const std::vector<std::wstring> names = {L"Letter to the bank.000", L"Letter to the bar.000",
                                           L"caf\u00e9 menu.txt", L"\u4e2d\u6587.000"};
  // Sizes run from 1 to 4 bytes, one for each name, so that a size identifies its file below.
  for (std::size_t i = 0; i < names.size(); ++i)
    WriteBytes(Host(names[i]), std::string(i + 1, 'x'));
  const std::vector<FindRecord> records = List(platform_, Dos("*.*"));
  ASSERT_EQ(records.size(), names.size() + 2);
  std::vector<std::string> seen;
  for (std::size_t i = 2; i < records.size(); ++i) {
    const std::string name = records[i].name;
    EXPECT_TRUE(dosnames::IsDosName(name)) << name;
    for (const std::string& other : seen) EXPECT_NE(other, name);
    seen.push_back(name);
    // The DOS name opens the file it stands for: its size tells which.
    int handle = -1;
    ASSERT_EQ(platform_.OpenFile(Dos(name), OpenStatus::kOld, Access::kRead, handle), kStatusOk)
        << name;
    std::uint64_t size = 0;
    EXPECT_EQ(platform_.FileSize(handle, size), kStatusOk);
    // As no two sizes are equal, a DOS name that opened another file of the set would show here.
    EXPECT_EQ(size, records[i].size);
    EXPECT_EQ(platform_.CloseFile(handle), kStatusOk);
    std::string host;
    ASSERT_EQ(platform_.HostPath(Dos(name), host), kStatusOk);
    std::string dos;
    ASSERT_EQ(platform_.DosForm(Dos(name), dos), kStatusOk);
    // A path already in DOS form must come back unchanged.
    EXPECT_EQ(dos, Dos(name));
  }
  // The long name itself is found as a host entry, under the same DOS name.
  HostEntry entry;
  ASSERT_EQ(platform_.FindHostEntry(Dos("Letter to the bank.000"), entry), kStatusOk);
  EXPECT_FALSE(entry.directory);
  EXPECT_EQ(entry.dosDirectory, dosRoot_ + "\\");
  EXPECT_NE(std::find(seen.begin(), seen.end(), entry.dosName), seen.end());
}

TEST_F(WindowsPlatformTest, DatesArePackedInLocalTimeWithTwoSecondSteps) {
  struct Case {
    WORD year, month, day, hour, minute, second;
    std::uint16_t date, time;
  };
  // The date is (year - 1980) << 9 | month << 5 | day, the time hour << 11 | minute << 5 | second
  // / 2. So 1999 gives 19, and second 59 gives 29 with the odd second dropped. The year 1975 would
  // be negative and becomes 1 January 1980 at midnight.
  const Case cases[] = {
      {1994, 2, 1, 10, 0, 0, (14 << 9) | (2 << 5) | 1, (10 << 11)},
      {1999, 12, 31, 23, 59, 59, (19 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},
      {1995, 6, 15, 17, 30, 4, (15 << 9) | (6 << 5) | 15, (17 << 11) | (30 << 5) | 2},
      {1975, 5, 5, 5, 5, 5, (0 << 9) | (1 << 5) | 1, 0},  // before 1980: the earliest
  };
  for (const Case& c : cases) {
    WriteBytes(Host(L"STAMPED.DAT"), "x");
    // Stamping has to follow the write, which sets the last-write time to the present.
    Stamp(Host(L"STAMPED.DAT"), c.year, c.month, c.day, c.hour, c.minute, c.second);
    const std::vector<FindRecord> records = List(platform_, Dos("STAMPED.DAT"));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].date, c.date) << c.year;
    EXPECT_EQ(records[0].time, c.time) << c.year;
  }
}

TEST_F(WindowsPlatformTest, FilesOpenByStatusAndRefuseDirectoriesAndDevices) {
  int handle = -1;
  EXPECT_EQ(platform_.OpenFile(Dos("MISSING.TXT"), OpenStatus::kOld, Access::kRead, handle),
            kStatusNotFound);
  EXPECT_EQ(platform_.OpenFile(Dos("NEW.TXT"), OpenStatus::kNew, Access::kWrite, handle),
            kStatusOk);
  EXPECT_EQ(platform_.WriteFile(handle, "0123456789", 10), kStatusOk);
  // Truncation cuts at the file position, so seeking to 4 leaves "0123" of the ten bytes.
  EXPECT_EQ(platform_.SeekFile(handle, 4), kStatusOk);
  EXPECT_EQ(platform_.TruncateFile(handle), kStatusOk);
  EXPECT_EQ(platform_.CloseFile(handle), kStatusOk);
  EXPECT_EQ(platform_.OpenFile(Dos("NEW.TXT"), OpenStatus::kNew, Access::kWrite, handle),
            kStatusFileExists);
  // kUnknown must open the existing file without emptying it, and the lower-case name must find
  // NEW.TXT.
  ASSERT_EQ(platform_.OpenFile(Dos("new.txt"), OpenStatus::kUnknown, Access::kRead, handle),
            kStatusOk);
  char buffer[16];
  std::size_t got = 0;
  // Asking for 16 bytes when 4 remain is no failure: the status is kStatusOk and `got` tells the
  // length.
  EXPECT_EQ(platform_.ReadFile(handle, buffer, sizeof buffer, got), kStatusOk);
  EXPECT_EQ(std::string(buffer, got), "0123");
  EXPECT_EQ(platform_.CloseFile(handle), kStatusOk);
  ::CreateDirectoryW(Host(L"SUB").c_str(), nullptr);
  EXPECT_EQ(platform_.OpenFile(Dos("SUB"), OpenStatus::kOld, Access::kRead, handle),
            kStatusAccessDenied);
  // NUL stands for the null device even behind a directory, so it must be refused though no such
  // file was made.
  EXPECT_EQ(platform_.OpenFile(Dos("NUL"), OpenStatus::kOld, Access::kRead, handle),
            kStatusAccessDenied);
}

TEST_F(WindowsPlatformTest, RenameAndReplaceSwapContentInOneStep) {
  WriteBytes(Host(L"VELOR.INI"), "old\r\n");
  // A plain file left under the temporary name must not block the replacement.
  WriteBytes(Host(L"VELOR.$$$"), "leftover");
  ASSERT_EQ(platform_.ReplaceFile(Dos("VELOR.INI"), "VELOR.$$$", "new\r\n"), kStatusOk);
  int handle = -1;
  ASSERT_EQ(platform_.OpenFile(Dos("VELOR.INI"), OpenStatus::kOld, Access::kRead, handle),
            kStatusOk);
  char buffer[16];
  std::size_t got = 0;
  platform_.ReadFile(handle, buffer, sizeof buffer, got);
  platform_.CloseFile(handle);
  EXPECT_EQ(std::string(buffer, got), "new\r\n");
  EXPECT_EQ(::GetFileAttributesW(Host(L"VELOR.$$$").c_str()), INVALID_FILE_ATTRIBUTES);
  // A directory in the temporary file's place is not touched.
  ::CreateDirectoryW(Host(L"VELOR.$$$").c_str(), nullptr);
  EXPECT_EQ(platform_.ReplaceFile(Dos("VELOR.INI"), "VELOR.$$$", "x"), kStatusFileExists);

  WriteBytes(Host(L"A.TXT"), "a");
  WriteBytes(Host(L"B.TXT"), "b");
  // B.TXT exists already, so the rename has to replace it; one match for "?.TXT" then remains, as
  // that pattern takes only one-character bases.
  EXPECT_EQ(platform_.RenameFile(Dos("A.TXT"), Dos("B.TXT")), kStatusOk);
  EXPECT_EQ(List(platform_, Dos("?.TXT")).size(), 1u);
  EXPECT_EQ(platform_.RemoveFile(Dos("B.TXT")), kStatusOk);
  EXPECT_TRUE(List(platform_, Dos("?.TXT")).empty());
}

TEST_F(WindowsPlatformTest, SettingsMoveToTheUsersDirectoryOnlyWhenTheProgramsTakesNoFiles) {
  const std::string programDirectory = dosRoot_ + "\\";
  EXPECT_EQ(platform_.SettingsDirectory(programDirectory, "VELOR.INI"), programDirectory);
  // Only "appdata" is created below, so SettingsDirectory must make the "velor" directory itself.
  ReadOnlyProgramDirectory readOnly(Host(L"appdata\\velor"));
  ::CreateDirectoryW(Host(L"appdata").c_str(), nullptr);
  const std::string moved = readOnly.SettingsDirectory(programDirectory, "VELOR.INI");
  EXPECT_EQ(moved, readOnly.DosPathOf(Host(L"appdata\\velor")) + "\\");
  EXPECT_NE(::GetFileAttributesW(Host(L"appdata\\velor").c_str()), INVALID_FILE_ATTRIBUTES);
  // A settings file the program's directory holds stays in use.
  WriteBytes(Host(L"VELOR.INI"), "");
  // An existing settings file outweighs the refusal to take new files, which this platform still
  // reports.
  EXPECT_EQ(readOnly.SettingsDirectory(programDirectory, "VELOR.INI"), programDirectory);
}

TEST_F(WindowsPlatformTest, DirectoriesKeepTheirIdentityHoweverTheyAreNamed) {
  ::CreateDirectoryW(Host(L"Some long directory").c_str(), nullptr);
  const std::vector<FindRecord> records = List(platform_, Dos("*.*"));
  // The two dot entries come first, so index 2 is the long directory under its DOS name.
  ASSERT_EQ(records.size(), 3u);
  DirIdentity byDos;
  DirIdentity byHost;
  DirIdentity parent;
  ASSERT_EQ(platform_.DirectoryIdentity(Dos(records[2].name), byDos), kStatusOk);
  ASSERT_EQ(platform_.DirectoryIdentity(Dos("some LONG directory"), byHost), kStatusOk);
  ASSERT_EQ(platform_.DirectoryIdentity(dosRoot_, parent), kStatusOk);
  EXPECT_EQ(byDos, byHost);
  EXPECT_FALSE(byDos == parent);
  EXPECT_EQ(platform_.DirectoryIdentity(Dos("NOTHERE"), byDos), kStatusNotFound);
}

TEST_F(WindowsPlatformTest, TheCurrentDirectoryIsTheProcesssOwn) {
  // The current directory belongs to the whole process. It is put back before the expectations, so
  // a failing one cannot leave later tests elsewhere, and TearDown can remove the root, which
  // Windows refuses for a current directory.
  wchar_t saved[MAX_PATH];
  ::GetCurrentDirectoryW(MAX_PATH, saved);
  ASSERT_TRUE(::SetCurrentDirectoryW(root_.c_str()));
  std::string drive;
  std::string directory;
  platform_.GetCurrentDirectory(drive, directory);
  ::SetCurrentDirectoryW(saved);
  // The directory comes without its leading backslash, so the test adds one after the drive.
  EXPECT_EQ(drive + "\\" + directory, dosRoot_);
  EXPECT_FALSE(platform_.HostRootHasEntry("Windows"));
}

}  // namespace
}  // namespace velor
