// The Windows platform against a real directory tree made in the temporary
// directory: DOS names as the volume gives them (never assumed: Wine makes
// short names of its own), listing order, attributes, dates, resolution of
// names back to files, file operations, the settings directory, and whole
// runs with and without reading ahead.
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

#include "driver/run.h"
#include "platform/console_text.h"
#include "platform/dos_names.h"
#include "support/geos_fixture.h"
#include "support/read_ahead_checks.h"
#include "support/vm_fixture.h"

namespace velor {
namespace {

// Directory creation itself is the test for a free name, so two processes cannot both take the
// same one: a name that exists makes CreateDirectoryW fail and the loop tries the next number. The
// caller owns the directory and removes it with RemoveTree.
std::wstring TempRoot() {
  wchar_t base[MAX_PATH];
  ::GetTempPathW(MAX_PATH, base);
  // Starting at the process id keeps tests that run side by side apart, and the remainder holds
  // the name to eight characters: id 1234567 gives "vw234567".
  for (unsigned n = ::GetCurrentProcessId();; ++n) {
    std::wstring path = std::wstring(base) + L"vw" + std::to_wstring(n % 1000000);
    if (::CreateDirectoryW(path.c_str(), nullptr)) return path;
  }
}

// CREATE_ALWAYS empties an existing file first, so tests can call this again on the same path for
// fresh content. The handle is closed before the return because the zero share mode would keep the
// platform from opening the file meanwhile.
void WriteBytes(const std::wstring& path, const std::string& bytes) {
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  // A failed ASSERT leaves this helper but not the test that called it, which runs on with the
  // failure recorded.
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(h);
}

// Sets the last-write time from a local time. The system keeps file times in UTC, so the value is
// converted first; the creation and access times are passed as null and stay as they are.
void Stamp(const std::wstring& path, WORD year, WORD month, WORD day, WORD hour, WORD minute,
           WORD second) {
  // The third field is the day of the week, which SystemTimeToFileTime ignores, so zero will do;
  // the last is milliseconds.
  SYSTEMTIME local{year, month, 0, day, hour, minute, second, 0};
  FILETIME localTime;
  FILETIME utc;
  ASSERT_TRUE(::SystemTimeToFileTime(&local, &localTime));
  ASSERT_TRUE(::LocalFileTimeToFileTime(&localTime, &utc));
  // SetFileTime needs no more than the right to write attributes. The backup flag is what lets
  // CreateFileW open a directory too.
  HANDLE h = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ::SetFileTime(h, nullptr, nullptr, &utc);
  ::CloseHandle(h);
}

// Works depth first, because RemoveDirectoryW takes nothing but an empty directory. The search
// handle is closed before that call, as an open search can keep the directory in place. A path
// that does not exist fails quietly in both system calls.
void RemoveTree(const std::wstring& path) {
  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileW((path + L"\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = data.cFileName;
      // Following "." would recurse without end, and ".." would delete outside the tree.
      if (name == L"." || name == L"..") continue;
      const std::wstring child = path + L"\\" + name;
      // A file gets plain attributes before it is deleted, since DeleteFileW refuses a read-only
      // one.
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

// Collects records until the first status other than kStatusOk, which is dropped. A missing
// directory and a pattern without matches therefore both give an empty list.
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
  // Ignores the directory asked about, so the test's own directory, which does take files, counts
  // as one that refuses them.
  bool DirectoryWritable(const std::wstring&) override { return false; }
  std::wstring SettingsFallbackDirectory() override { return fallback_; }

 private:
  std::wstring fallback_;
};

// The real Windows platform with the console captured: standard output
// and the console device apart, no terminal, no input, the program at
// `programPath`.
class CapturedRun : public WindowsPlatform {
 public:
  // Text piles up in `console` or `device` and is not cleared between calls, so a run that is to
  // be compared needs an object of its own.
  int WriteConsole(Channel channel, std::string_view bytes) override {
    (channel == Channel::kConsole ? console : device) += bytes;
    return kStatusOk;
  }
  int WriteConsoleText(Channel channel, std::string_view bytes, TextSet set) override {
    // GeoWorks text reaches a file as the nearest code page characters.
    std::string converted;
    // `converted` is declared outside this block because `bytes` is pointed at it here and must
    // stay valid until WriteConsole has appended it.
    if (set == TextSet::kGeos) {
      AppendTextAsCp437(converted, bytes, set, false);
      bytes = converted;
    }
    return WriteConsole(channel, bytes);
  }
  bool IsTerminal(Channel) override { return false; }
  bool ChannelsShareLine() override { return false; }
  int FlushConsole() override { return kStatusOk; }
  // End of file here and -1 for a key stand for exhausted input, so a run that asks for some gets
  // an answer at once instead of waiting on a real console.
  int ReadConsoleLine(std::string&) override { return kStatusEndOfFile; }
  int ReadKeyByte() override { return -1; }
  void WriteStandardError(std::string_view bytes) override { standardError += bytes; }
  std::string ProgramPath() override { return programPath; }

  std::string console;
  std::string device;
  std::string standardError;
  // Must be set before the run starts; the settings and data files of the test are laid out beside
  // it.
  std::string programPath;
};

class WindowsPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = TempRoot();
    dosRoot_ = platform_.DosPathOf(root_);
  }
  // Runs while `platform_` still exists, so a test must have closed its files by now. It must also
  // have left the tree, because Windows does not remove a process's current directory.
  void TearDown() override { RemoveTree(root_); }

  // Host and Dos spell the same place twice: Host for direct system calls that prepare or check
  // the tree, Dos for calls through the platform. Dos appends its argument as it stands, so a test
  // may pass a long name as well as a DOS name.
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
  // Two dot entries and the four made above.
  ASSERT_EQ(records.size(), 6u);
  EXPECT_STREQ(records[0].name, ".");
  EXPECT_STREQ(records[1].name, "..");
  EXPECT_TRUE(records[0].attributes & 0x10);
  EXPECT_STREQ(records[2].name, "ALPHA.DOC");  // a lower-case 8.3 name shows upper-cased
  EXPECT_STREQ(records[3].name, "HIDDEN.SYS");
  // In DOS attributes 0x02 marks a hidden entry and 0x10 a directory. Masking leaves room for
  // other bits, such as the archive bit set on this file.
  EXPECT_TRUE(records[3].attributes & 0x02);
  EXPECT_STREQ(records[4].name, "MIDDLE");
  EXPECT_EQ(records[4].attributes & 0x10, 0x10);
  EXPECT_STREQ(records[5].name, "ZETA.TXT");
  EXPECT_EQ(records[5].size, 2u);
  // A pattern selects by DOS name, and an exact name finds one entry.
  const std::vector<FindRecord> doc = List(platform_, Dos("*.DOC"));
  ASSERT_EQ(doc.size(), 1u);
  EXPECT_STREQ(doc[0].name, "ALPHA.DOC");
  // The file was made in upper case, so this also shows that the search ignores case.
  EXPECT_EQ(List(platform_, Dos("zeta.txt")).size(), 1u);
  EXPECT_TRUE(List(platform_, Dos("NOTHERE\\*.*")).empty());
}

TEST_F(WindowsPlatformTest, ADriveRootListsNoDots) {
  // The first three characters are the drive's root: "C:\TEMP\VW12" gives "C:\", searched as
  // "C:\*.*". What the root holds is unknown, so the test checks names alone and accepts an empty
  // list.
  const std::vector<FindRecord> records = List(platform_, dosRoot_.substr(0, 3) + "*.*");
  for (const FindRecord& record : records) {
    EXPECT_STRNE(record.name, ".");
    EXPECT_STRNE(record.name, "..");
  }
}

TEST_F(WindowsPlatformTest, LongNamesAppearAsValidShortNamesThatLeadBackToTheirFiles) {
  // The first two names differ late and share an extension, so cutting them to eight characters
  // would make them collide. The third has a letter that code page 437 can spell, the last has
  // characters it cannot.
  const std::vector<std::wstring> names = {L"Letter to the bank.000", L"Letter to the bar.000",
                                           L"caf\u00e9 menu.txt", L"\u4e2d\u6587.000"};
  // The files get 1, 2, 3 and 4 bytes, so a size identifies its file later without relying on the
  // listed name.
  for (std::size_t i = 0; i < names.size(); ++i)
    WriteBytes(Host(names[i]), std::string(i + 1, 'x'));
  const std::vector<FindRecord> records = List(platform_, Dos("*.*"));
  ASSERT_EQ(records.size(), names.size() + 2);
  std::vector<std::string> seen;
  // Starts behind "." and "..".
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
    EXPECT_EQ(size, records[i].size);
    EXPECT_EQ(platform_.CloseFile(handle), kStatusOk);
    std::string host;
    ASSERT_EQ(platform_.HostPath(Dos(name), host), kStatusOk);
    std::string dos;
    // A DOS path put through DosForm must come back unchanged, whether the name is the volume's
    // short name or an alias.
    ASSERT_EQ(platform_.DosForm(Dos(name), dos), kStatusOk);
    EXPECT_EQ(dos, Dos(name));
  }
  // The long name itself is found as a host entry, under the same DOS name.
  HostEntry entry;
  ASSERT_EQ(platform_.FindHostEntry(Dos("Letter to the bank.000"), entry), kStatusOk);
  EXPECT_FALSE(entry.directory);
  EXPECT_EQ(entry.dosDirectory, dosRoot_ + "\\");
  // The name cannot be predicted, since it depends on the volume, so it is looked for among the
  // listed ones.
  EXPECT_NE(std::find(seen.begin(), seen.end(), entry.dosName), seen.end());
}

TEST_F(WindowsPlatformTest, DatesArePackedInLocalTimeWithTwoSecondSteps) {
  struct Case {
    WORD year, month, day, hour, minute, second;
    std::uint16_t date, time;
  };
  // The date packs years since 1980, month and day; the time packs hour, minute and half the
  // seconds. For 1999-12-31 23:59:59 that is 19, 12, 31 and 23, 59, 29, the odd second being lost.
  // The 1975 case expects 1 January 1980 at midnight.
  const Case cases[] = {
      {1994, 2, 1, 10, 0, 0, (14 << 9) | (2 << 5) | 1, (10 << 11)},
      {1999, 12, 31, 23, 59, 59, (19 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},
      {1995, 6, 15, 17, 30, 4, (15 << 9) | (6 << 5) | 15, (17 << 11) | (30 << 5) | 2},
      {1975, 5, 5, 5, 5, 5, (0 << 9) | (1 << 5) | 1, 0},  // before 1980: the earliest
  };
  for (const Case& c : cases) {
    WriteBytes(Host(L"STAMPED.DAT"), "x");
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
  EXPECT_EQ(platform_.SeekFile(handle, 4), kStatusOk);
  // Truncation cuts at the current position: ten bytes were written and the seek went to 4, so
  // "0123" remains for the read below.
  EXPECT_EQ(platform_.TruncateFile(handle), kStatusOk);
  EXPECT_EQ(platform_.CloseFile(handle), kStatusOk);
  EXPECT_EQ(platform_.OpenFile(Dos("NEW.TXT"), OpenStatus::kNew, Access::kWrite, handle),
            kStatusFileExists);
  ASSERT_EQ(platform_.OpenFile(Dos("new.txt"), OpenStatus::kUnknown, Access::kRead, handle),
            kStatusOk);
  char buffer[16];
  std::size_t got = 0;
  // Asking for 16 bytes of a 4-byte file is a success; `got` carries the short count.
  EXPECT_EQ(platform_.ReadFile(handle, buffer, sizeof buffer, got), kStatusOk);
  EXPECT_EQ(std::string(buffer, got), "0123");
  EXPECT_EQ(platform_.CloseFile(handle), kStatusOk);
  ::CreateDirectoryW(Host(L"SUB").c_str(), nullptr);
  EXPECT_EQ(platform_.OpenFile(Dos("SUB"), OpenStatus::kOld, Access::kRead, handle),
            kStatusAccessDenied);
  // The system would open NUL as a device, and the platform is expected to refuse it with the same
  // status as a directory.
  EXPECT_EQ(platform_.OpenFile(Dos("NUL"), OpenStatus::kOld, Access::kRead, handle),
            kStatusAccessDenied);
}

TEST_F(WindowsPlatformTest, RenameAndReplaceSwapContentInOneStep) {
  WriteBytes(Host(L"VELOR.INI"), "old\r\n");
  // A temporary file left from an interrupted replacement must not block the next one; it is
  // overwritten and, as checked below, gone afterwards.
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
  // B.TXT already exists, and the rename is expected to replace it. The pattern "?.TXT" matches
  // one-letter names, so one record left means that A.TXT has gone.
  EXPECT_EQ(platform_.RenameFile(Dos("A.TXT"), Dos("B.TXT")), kStatusOk);
  EXPECT_EQ(List(platform_, Dos("?.TXT")).size(), 1u);
  EXPECT_EQ(platform_.RemoveFile(Dos("B.TXT")), kStatusOk);
  EXPECT_TRUE(List(platform_, Dos("?.TXT")).empty());
}

TEST_F(WindowsPlatformTest, SettingsMoveToTheUsersDirectoryOnlyWhenTheProgramsTakesNoFiles) {
  const std::string programDirectory = dosRoot_ + "\\";
  EXPECT_EQ(platform_.SettingsDirectory(programDirectory, "VELOR.INI"), programDirectory);
  // The test makes just the parent, "appdata"; the last level is left for SettingsDirectory to
  // create, which the attribute check below confirms.
  ReadOnlyProgramDirectory readOnly(Host(L"appdata\\velor"));
  ::CreateDirectoryW(Host(L"appdata").c_str(), nullptr);
  const std::string moved = readOnly.SettingsDirectory(programDirectory, "VELOR.INI");
  EXPECT_EQ(moved, readOnly.DosPathOf(Host(L"appdata\\velor")) + "\\");
  EXPECT_NE(::GetFileAttributesW(Host(L"appdata\\velor").c_str()), INVALID_FILE_ATTRIBUTES);
  // A settings file the program's directory holds stays in use.
  WriteBytes(Host(L"VELOR.INI"), "");
  // DirectoryWritable still answers false here, so the existing file alone decides.
  EXPECT_EQ(readOnly.SettingsDirectory(programDirectory, "VELOR.INI"), programDirectory);
}

TEST_F(WindowsPlatformTest, DirectoriesKeepTheirIdentityHoweverTheyAreNamed) {
  ::CreateDirectoryW(Host(L"Some long directory").c_str(), nullptr);
  const std::vector<FindRecord> records = List(platform_, Dos("*.*"));
  ASSERT_EQ(records.size(), 3u);
  DirIdentity byDos;
  DirIdentity byHost;
  DirIdentity parent;
  // The third record is the directory under its listed DOS name; the next call names it by its
  // long name in another case, and both must give one identity.
  ASSERT_EQ(platform_.DirectoryIdentity(Dos(records[2].name), byDos), kStatusOk);
  ASSERT_EQ(platform_.DirectoryIdentity(Dos("some LONG directory"), byHost), kStatusOk);
  ASSERT_EQ(platform_.DirectoryIdentity(dosRoot_, parent), kStatusOk);
  EXPECT_EQ(byDos, byHost);
  EXPECT_FALSE(byDos == parent);
  EXPECT_EQ(platform_.DirectoryIdentity(Dos("NOTHERE"), byDos), kStatusNotFound);
}

// Files announced as a search lists them are read ahead, and open, read,
// seek, size and refuse writes as the same files opened without reading
// ahead: small ones, those over a slot's buffer, one over the large
// buffers' limit (handed over open), a directory and a file gone since
// its announcement. Files read whole are also offered where they are held.
TEST_F(WindowsPlatformTest, FilesReadAheadOpenAsBefore) {
  ::CreateDirectoryW(Host(L"S").c_str(), nullptr);
  // The sizes cover an empty file and both sides of 65536 and end one byte over 1 MiB, at 1048577.
  for (const std::size_t size : {0u, 100u, 65536u, 65537u, 200000u, (1u << 20) + 1}) {
    std::string bytes(size, '\0');
    // The period of 253 does not divide a power of two, so data from a wrong block shows up: the
    // byte at 65536 is 9, not 0 as at the start.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 253);
    WriteBytes(Host(L"S\\F" + std::to_wstring(size) + L".DAT"), bytes);
  }
  ::CreateDirectoryW(Host(L"S\\SUB").c_str(), nullptr);

  // Everything a reader sees of each listed entry, in turn.
  const auto seen = [&](unsigned threads, bool& held) {
    // Made anew for each pass, because the pass before deleted it; otherwise the two listings
    // would differ.
    WriteBytes(Host(L"S\\GONE.DAT"), "soon gone");
    // A fresh platform gives each pass its own reading ahead, with nothing carried over from the
    // other.
    WindowsPlatform platform;
    platform.SetReadAheadThreads(threads);
    std::vector<std::string> names;
    FindRecord record;
    for (int status = platform.FindFirst(Dos("S\\*.*"), record); status == kStatusOk;
         status = platform.FindNext(record)) {
      names.push_back(Dos("S\\") + record.name);
      // Deleted after it was listed but before it is announced, so a reading thread meets a
      // missing file and the later open must still report it as not found.
      if (names.back() == Dos("S\\GONE.DAT")) ::DeleteFileW(Host(L"S\\GONE.DAT").c_str());
      platform.ExpectRead(names.back());
    }
    return testing::ReadEachAsAReader(platform, names, held);
  };
  bool heldBefore = false;
  bool heldAhead = false;
  // The pass without threads sets the standard that the pass with three must match. The two `held`
  // flags prove that the passes really took different paths.
  const std::string before = seen(0, heldBefore);
  EXPECT_EQ(seen(3, heldAhead), before);
  EXPECT_FALSE(heldBefore);
  EXPECT_TRUE(heldAhead);
  // The files were read; the directory and the file gone refused.
  EXPECT_NE(before.find("F1048577.DAT 0\n0 1048577 0 1048577 "), std::string::npos) << before;
  EXPECT_NE(before.find("SUB " + std::to_string(kStatusAccessDenied)), std::string::npos) << before;
  EXPECT_NE(before.find("GONE.DAT " + std::to_string(kStatusNotFound)), std::string::npos)
      << before;
}

// Runs with files read ahead on three threads report as runs without:
// documents of both versions, "not completely updated" ones, VM documents
// whose structure the readers read (whole, damaged, larger than a slot),
// files over a slot's buffer and over the large buffers' limit, and files
// that are no documents.
TEST_F(WindowsPlatformTest, RunsReadingAheadReportAsRunsWithout) {
  // Parents come before children, because CreateDirectoryW makes one level at a time.
  for (const wchar_t* directory : {L"PROG", L"GEO", L"GEO\\FONT", L"DOCS", L"DOCS\\VM"}) {
    ASSERT_TRUE(::CreateDirectoryW(Host(directory).c_str(), nullptr));
  }
  WriteBytes(Host(L"PROG\\VELOR.INI"), "geospath = " + Dos("GEO") + "\r\n");
  WriteBytes(Host(L"PROG\\VELOR.DAT"), "7ABC Ornate\r\n");
  WriteBytes(Host(L"GEO\\FONT\\FONTBUF"), testing::FontBufferBytes({{0x1000, "URW Roman"}}));
  for (const wchar_t* directory : {L"DOCS\\D0", L"DOCS\\D1", L"DOCS\\D2"}) {
    ASSERT_TRUE(::CreateDirectoryW(Host(directory).c_str(), nullptr));
  }
  for (const testing::TreeFile& file : testing::ReadingAheadTree()) {
    std::wstring path = L"DOCS\\";
    // The tree's paths use "/", turned into "\" here. Other characters are widened one by one,
    // which suits ASCII names.
    for (const char c : file.path) path.push_back(c == '/' ? L'\\' : static_cast<wchar_t>(c));
    WriteBytes(Host(path), file.bytes);
  }
  wchar_t saved[MAX_PATH];
  ::GetCurrentDirectoryW(MAX_PATH, saved);
  // Relative arguments of the runs resolve against DOCS. The old directory is restored at the end
  // so that TearDown can remove the tree.
  ASSERT_TRUE(::SetCurrentDirectoryW(Host(L"DOCS").c_str()));
  for (const testing::ComparedRun& run : testing::ReadingAheadRuns()) {
    std::string outputs[2];
    for (const unsigned threads : {0u, 3u}) {
      CapturedRun platform;
      platform.programPath = Dos("PROG\\VELOR");
      platform.SetReadAheadThreads(threads);
      const int status = velor::Run(platform, run.arguments);
      // Index 0 holds the run without threads, index 1 the run with three. The exit status is part
      // of the text, so a differing status fails the comparison too.
      outputs[threads == 0 ? 0 : 1] = std::to_string(status) + "\n" + platform.console + "\n--\n" +
                                      platform.device + platform.standardError;
    }
    EXPECT_EQ(outputs[1], outputs[0]) << run.arguments.back();
    // Equal outputs could both be empty or both wrong, so the expected text is also looked for in
    // one of them.
    EXPECT_NE(outputs[0].find(run.shows), std::string::npos) << outputs[0];
  }
  ::SetCurrentDirectoryW(saved);
}

TEST_F(WindowsPlatformTest, TheCurrentDirectoryIsTheProcesssOwn) {
  wchar_t saved[MAX_PATH];
  ::GetCurrentDirectoryW(MAX_PATH, saved);
  ASSERT_TRUE(::SetCurrentDirectoryW(root_.c_str()));
  std::string drive;
  std::string directory;
  platform_.GetCurrentDirectory(drive, directory);
  ::SetCurrentDirectoryW(saved);
  // The drive comes as "C:" and the directory without a leading backslash, so the separator is
  // added here: "C:", "\" and "TEMP\VW12" make "C:\TEMP\VW12".
  EXPECT_EQ(drive + "\\" + directory, dosRoot_);
  EXPECT_FALSE(platform_.HostRootHasEntry("Windows"));
}

}  // namespace
}  // namespace velor
