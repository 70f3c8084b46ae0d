// What the files of the Windows platform share: the Windows headers with
// the macros that would rename Platform methods taken back, the
// translation between Windows errors and statuses, long and extended
// paths, the DOS view of a directory (its listing and the DOS names of its
// entries) and the state of a WindowsPlatform. windows_platform.cc holds
// the platform's start and its places (settings, data, home),
// windows_console.cc the console channels and keys, windows_files.cc open
// files and those read ahead, windows_read_ahead.cc the reading threads'
// opens, reads and sleeps, windows_search.cc the directory search,
// windows_paths.cc the helpers below.
#ifndef VELOR_PLATFORM_WINDOWS_DETAIL_H_
#define VELOR_PLATFORM_WINDOWS_DETAIL_H_

// windows.h defines WriteConsole, GetCurrentDirectory and ReplaceFile as
// macros, which would rename the Platform methods of the same names.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
//
#include <shellapi.h>
#undef WriteConsole
#undef GetCurrentDirectory
#undef ReplaceFile

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console_text.h"
#include "platform/read_ahead.h"
#include "platform/windows_platform.h"

namespace velor {

namespace win {

inline constexpr std::size_t kOutputBufferLimit = 64 * 1024;
// Windows error numbers map onto kStatusOtherBase + number below this, and
// onto kHighErrorBase + number from it up.
inline constexpr DWORD kLowErrorLimit = kStatusAccessDenied - kStatusOtherBase;
inline constexpr int kHighErrorBase = 100000;
inline constexpr std::uint8_t kDosAttributeMask =
    0x37;  // read-only, hidden, system, directory, archive
// The edges of what a packed DOS date and time can hold.
inline constexpr WORD kEarliestDate = (0 << 9) | (1 << 5) | 1;    // 1 January 1980
inline constexpr WORD kLatestDate = (127 << 9) | (12 << 5) | 31;  // 31 December 2107
inline constexpr WORD kLatestTime = (23 << 11) | (59 << 5) | 29;  // 23:59:58

std::wstring Wide(std::u16string_view text);

std::u16string Utf16(std::wstring_view text);

bool IsSeparator(wchar_t c);

int StatusFromWinError(DWORD error);

// The Windows error number a status carries; 0 for the named statuses.
DWORD ErrorOfStatus(int status);

int LastStatus();

// A path the wide file services take whatever its length.
std::wstring Extended(const std::wstring& path);

// The absolute form of a path, completed with the current drive and that
// drive's current directory, "." and ".." taken away.
bool FullPath(const std::wstring& path, std::wstring& full);

// The length of the root of a full path: "C:\" or "\\server\share\".
std::size_t RootLength(const std::wstring& full);

DWORD Attributes(const std::wstring& path);

bool Exists(const std::wstring& path);

void AppendComponent(std::wstring& path, std::wstring_view name);

// The long form of a path where it exists, else the path itself.
std::wstring LongPath(const std::wstring& path);

bool SameText(std::wstring_view a, std::wstring_view b);

// The directory part and the name of a full path.
void SplitPath(const std::wstring& path, std::wstring& directory, std::wstring& name);

// Packs a file time as DOS does, in local time, held at the edges of what
// the packed form can hold.
void PackTime(const FILETIME& written, std::uint16_t& date, std::uint16_t& time);

// Writes all of `bytes` to a file or pipe handle.
int WriteAllTo(HANDLE handle, std::string_view bytes);

// UTF-8 text as UTF-16.
std::wstring WideFromUtf8(std::string_view utf8);

// Writes text to a console as characters, whatever its code page.
int WriteToConsole(HANDLE handle, const std::wstring& text);

bool IsConsoleHandle(HANDLE handle);

// Keys that only modify others or switch a lock: they deliver nothing.
bool IsModifierKey(WORD key);

// The code page 437 spelling of UTF-16 text; characters the code page
// lacks become `missing`.
std::string Cp437Or(std::wstring_view text, char missing);

// The DOS name of the entry `name` of the directory `directory`.
std::string DosNameOf(const std::wstring& directory, const std::wstring& name);

// Maps a DOS path (code page 437) onto a Windows path. Every directory on
// the way must exist; the last component is the entry it names, or the
// name as given when there is none (so that a file can be created).
int ResolveDosPath(std::string_view dosPath, std::wstring& host);

// The DOS path of a Windows path.
std::string DosPathOfHost(const std::wstring& path);

// One directory entry of the DOS view.
struct Entry {
  std::wstring host;  // the name on the volume; "." and ".."
  std::string dos;    // the DOS name
  // What the listing orders the entry by when its DOS name is no 8.3 form
  // of its host name (a short name of the volume or an alias): the host
  // name upper-cased (dosnames::OrderName); empty otherwise.
  std::string order;
  DWORD attributes = 0;
  FILETIME written{};
  std::uint64_t size = 0;
};

// A directory as the DOS view lists it: "." and ".." first (except at a
// root), then the entries, those whose DOS name is their own by it, the
// others by their upper-cased host names (Entry::order), interleaved.
struct Listing {
  std::wstring directory;
  std::vector<Entry> entries;
  std::size_t firstName = 0;
};

Entry EntryOf(const WIN32_FIND_DATAW& data);

// The entry of a directory itself, for "." and "..".
bool DirectoryEntry(const std::wstring& path, const wchar_t* name, Entry& entry);

// Reads a directory; 0 or the status of the failure.
int ReadListing(const std::wstring& directory, Listing& listing);

// The entry `component` (code page 437) names in a listing: its DOS name,
// else its host name without regard to case. Trailing dots mean "no
// extension". Null when there is none.
const Entry* FindIn(const Listing& listing, std::string_view component);

// The identity (volume serial number and file index) of the directory
// `host`; kStatusNotFound when it is no directory or cannot be opened.
int IdentityOfDirectory(const std::wstring& host, DirIdentity& identity);

}  // namespace win

struct WindowsPlatform::Impl {
  // A console channel: its handle, whether it is a console (written at
  // once, as characters) or a file or pipe (collected, written as bytes).
  struct Output {
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool console = false;
    bool utf8 = false;        // UTF-8 instead of code page 437 (files and pipes)
    bool plainLines = false;  // LF line ends, no trailing blanks (files and pipes)
    PlainLines plain;
    std::string pending;
    std::string converted;
    std::string cp437;
  };

  Output console;
  Output device;
  HANDLE conout = INVALID_HANDLE_VALUE;
  HANDLE errorHandle = INVALID_HANDLE_VALUE;
  bool shareLine = false;

  HANDLE input = INVALID_HANDLE_VALUE;
  bool inputConsole = false;
  std::string inputBuffer;
  std::size_t inputPos = 0;
  bool inputEnded = false;
  int heldScanCode = -1;

  std::vector<HANDLE> files;  // by handle number; INVALID_HANDLE_VALUE when free

  // Reading ahead: the threads it may use, the reader (made with the first
  // announcement) and the digester it runs, the read position of each file
  // open from memory, and room for the name of the file announced.
  unsigned readAheadThreads = 0;
  std::unique_ptr<ReadAhead> readAhead;
  ContentDigester digester = nullptr;
  std::vector<std::uint64_t> heldPositions;
  std::string aheadName;

  win::Listing search;
  std::size_t searchNext = 0;
  std::size_t searchEnd = 0;
  bool searchWild = false;
  std::string searchPattern;

  int Flush(Output& out) {
    if (out.pending.empty()) return kStatusOk;
    const int status = win::WriteAllTo(out.handle, out.pending);
    out.pending.clear();
    return status;
  }

  int WriteTo(Output& out, std::string_view bytes, bool text, TextSet set) {
    if (out.console || out.utf8) {
      out.converted.clear();
      if (text) {
        AppendTextAsUtf8(out.converted, bytes, set);
      } else {
        AppendCp437AsUtf8(out.converted, bytes);
      }
      if (out.console) return win::WriteToConsole(out.handle, win::WideFromUtf8(out.converted));
      bytes = out.converted;
    } else if (text && (set == TextSet::kGeos || set == TextSet::kHost)) {
      // Host paths are UTF-8 here (HostPath makes them from wide text).
      out.cp437.clear();
      AppendTextAsCp437(out.cp437, bytes, set, true);
      bytes = out.cp437;
    }
    if (out.plainLines) {
      out.plain.Append(out.pending, bytes);
    } else {
      out.pending.append(bytes);
    }
    if (out.pending.size() >= win::kOutputBufferLimit) return Flush(out);
    return kStatusOk;
  }

  // Reads more redirected input: 1 read, 0 at the end, else a status.
  int Fill() {
    if (inputEnded) return 0;
    char chunk[4096];
    DWORD got = 0;
    if (!::ReadFile(input, chunk, sizeof chunk, &got, nullptr)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF ||
          error == ERROR_INVALID_HANDLE || error == ERROR_NO_DATA) {
        inputEnded = true;
        return 0;
      }
      return win::StatusFromWinError(error);
    }
    if (got == 0) {
      inputEnded = true;
      return 0;
    }
    inputBuffer.erase(0, inputPos);
    inputPos = 0;
    inputBuffer.append(chunk, got);
    return 1;
  }
};

}  // namespace velor

#endif  // VELOR_PLATFORM_WINDOWS_DETAIL_H_
