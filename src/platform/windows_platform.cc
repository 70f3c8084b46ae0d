#include "platform/windows_platform.h"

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

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "platform/code_page.h"
#include "platform/console_text.h"
#include "platform/dos_names.h"

namespace velor {

namespace {

constexpr std::size_t kOutputBufferLimit = 64 * 1024;
// Windows error numbers map onto kStatusOtherBase + number below this, and
// onto kHighErrorBase + number from it up.
constexpr DWORD kLowErrorLimit = kStatusAccessDenied - kStatusOtherBase;
constexpr int kHighErrorBase = 100000;
constexpr std::uint8_t kDosAttributeMask = 0x37;  // read-only, hidden, system, directory, archive

// The edges of what a packed DOS date and time can hold.
constexpr WORD kEarliestDate = (0 << 9) | (1 << 5) | 1;    // 1 January 1980
constexpr WORD kLatestDate = (127 << 9) | (12 << 5) | 31;  // 31 December 2107
constexpr WORD kLatestTime = (23 << 11) | (59 << 5) | 29;  // 23:59:58

std::wstring Wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }
std::u16string Utf16(std::wstring_view text) { return std::u16string(text.begin(), text.end()); }

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

int StatusFromWinError(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_CURRENT_DIRECTORY:
      return kStatusAccessDenied;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return kStatusFileExists;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_DIRECTORY:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_NOT_READY:
      return kStatusNotFound;
    case ERROR_TOO_MANY_OPEN_FILES:
      return kStatusTooManyFiles;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return kStatusNoMemory;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return kStatusBrokenPipe;
    default:
      // Error numbers below the named statuses sit right above the base;
      // the others far above every named status.
      return error < kLowErrorLimit
                 ? kStatusOtherBase + static_cast<int>(error)
                 : kHighErrorBase + static_cast<int>(std::min<DWORD>(error, 1u << 20));
  }
}

// The Windows error number a status carries; 0 for the named statuses.
DWORD ErrorOfStatus(int status) {
  if (status > kStatusOtherBase && status < kStatusOtherBase + static_cast<int>(kLowErrorLimit)) {
    return static_cast<DWORD>(status - kStatusOtherBase);
  }
  if (status > kHighErrorBase) return static_cast<DWORD>(status - kHighErrorBase);
  return 0;
}

int LastStatus() { return StatusFromWinError(::GetLastError()); }

// A path the wide file services take whatever its length.
std::wstring Extended(const std::wstring& path) {
  if (path.size() < MAX_PATH - 12 || path.rfind(L"\\\\?\\", 0) == 0) return path;
  if (path.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + path.substr(2);
  return L"\\\\?\\" + path;
}

// The absolute form of a path, completed with the current drive and that
// drive's current directory, "." and ".." taken away.
bool FullPath(const std::wstring& path, std::wstring& full) {
  DWORD n = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return false;
  full.assign(n, L'\0');
  n = ::GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
  if (n == 0 || n >= full.size()) return false;
  full.resize(n);
  return true;
}

// The length of the root of a full path: "C:\" or "\\server\share\".
std::size_t RootLength(const std::wstring& full) {
  if (full.size() >= 3 && full[1] == L':' && IsSeparator(full[2])) return 3;
  if (full.size() >= 2 && IsSeparator(full[0]) && IsSeparator(full[1])) {
    std::size_t p = full.find_first_of(L"\\/", 2);
    if (p == std::wstring::npos) return full.size();
    p = full.find_first_of(L"\\/", p + 1);
    return p == std::wstring::npos ? full.size() : p + 1;
  }
  return 0;
}

DWORD Attributes(const std::wstring& path) { return ::GetFileAttributesW(Extended(path).c_str()); }

bool Exists(const std::wstring& path) { return Attributes(path) != INVALID_FILE_ATTRIBUTES; }

void AppendComponent(std::wstring& path, std::wstring_view name) {
  if (!path.empty() && !IsSeparator(path.back())) path += L'\\';
  path += name;
}

// The long form of a path where it exists, else the path itself.
std::wstring LongPath(const std::wstring& path) {
  const std::wstring ext = Extended(path);
  DWORD n = ::GetLongPathNameW(ext.c_str(), nullptr, 0);
  if (n == 0) return path;
  std::wstring out(n, L'\0');
  n = ::GetLongPathNameW(ext.c_str(), out.data(), n);
  if (n == 0 || n >= out.size()) return path;
  out.resize(n);
  if (out.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + out.substr(8);
  if (out.rfind(L"\\\\?\\", 0) == 0) return out.substr(4);
  return out;
}

bool SameText(std::wstring_view a, std::wstring_view b) {
  return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The directory part and the name of a full path.
void SplitPath(const std::wstring& path, std::wstring& directory, std::wstring& name) {
  const std::size_t separator = path.find_last_of(L"\\/");
  if (separator == std::wstring::npos) {
    directory.clear();
    name = path;
    return;
  }
  const std::size_t root = RootLength(path);
  directory = separator + 1 <= root ? path.substr(0, root) : path.substr(0, separator);
  name = path.substr(separator + 1);
}

// Packs a file time as DOS does, in local time, held at the edges of what
// the packed form can hold.
void PackTime(const FILETIME& written, std::uint16_t& date, std::uint16_t& time) {
  FILETIME local;
  WORD d = 0;
  WORD t = 0;
  if (::FileTimeToLocalFileTime(&written, &local) && ::FileTimeToDosDateTime(&local, &d, &t)) {
    date = d;
    time = t;
    return;
  }
  SYSTEMTIME when{};
  const bool early = !::FileTimeToSystemTime(&written, &when) || when.wYear < 1980;
  date = early ? kEarliestDate : kLatestDate;
  time = early ? 0 : kLatestTime;
}

// Writes all of `bytes` to a file or pipe handle.
int WriteAllTo(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
    DWORD written = 0;
    if (!::WriteFile(handle, bytes.data(), chunk, &written, nullptr)) return LastStatus();
    if (written == 0) return kStatusOtherBase + ERROR_WRITE_FAULT;
    bytes.remove_prefix(written);
  }
  return kStatusOk;
}

// UTF-8 text as UTF-16.
std::wstring WideFromUtf8(std::string_view utf8) {
  if (utf8.empty()) return std::wstring();
  const int n =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(std::max(n, 0)), L'\0');
  if (n > 0) {
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  }
  return out;
}

// Writes text to a console as characters, whatever its code page.
int WriteToConsole(HANDLE handle, const std::wstring& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 8192));
    DWORD written = 0;
    if (!::WriteConsoleW(handle, text.data() + done, chunk, &written, nullptr)) {
      return LastStatus();
    }
    if (written == 0) return kStatusOtherBase + ERROR_WRITE_FAULT;
    done += written;
  }
  return kStatusOk;
}

bool IsConsoleHandle(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

// Keys that only modify others or switch a lock: they deliver nothing.
bool IsModifierKey(WORD key) {
  switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
    case VK_APPS:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_LMENU:
    case VK_RMENU:
      return true;
    default:
      return false;
  }
}

// The code page 437 spelling of UTF-16 text; characters the code page
// lacks become `missing`.
std::string Cp437Or(std::wstring_view text, char missing) {
  std::string out;
  out.reserve(text.size());
  for (const wchar_t unit : text) {
    const int byte = dosnames::Cp437OfUtf16(static_cast<char16_t>(unit));
    out += byte < 0 ? missing : static_cast<char>(byte);
  }
  return out;
}

}  // namespace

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

namespace {

Entry EntryOf(const WIN32_FIND_DATAW& data) {
  Entry entry;
  entry.host = data.cFileName;
  entry.attributes = data.dwFileAttributes;
  entry.written = data.ftLastWriteTime;
  entry.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return entry;
}

// The entry of a directory itself, for "." and "..".
bool DirectoryEntry(const std::wstring& path, const wchar_t* name, Entry& entry) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(Extended(path).c_str(), GetFileExInfoStandard, &data)) return false;
  entry.host = name;
  entry.dos.assign(entry.host.begin(), entry.host.end());
  entry.attributes = data.dwFileAttributes;
  entry.written = data.ftLastWriteTime;
  return true;
}

// Reads a directory; 0 or the status of the failure.
int ReadListing(const std::wstring& directory, Listing& listing) {
  listing.directory = directory;
  listing.entries.clear();
  std::wstring pattern = directory;
  AppendComponent(pattern, L"*");
  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileExW(Extended(pattern).c_str(), FindExInfoStandard, &data,
                                   FindExSearchNameMatch, nullptr, 0);
  std::vector<Entry> named;
  std::vector<std::wstring> shortNames;
  Entry dot;
  Entry dotDot;
  bool haveDot = false;
  bool haveDotDot = false;
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    // A directory without any entry (a root) reports no file found.
    if (error != ERROR_FILE_NOT_FOUND || !(Attributes(directory) & FILE_ATTRIBUTE_DIRECTORY) ||
        Attributes(directory) == INVALID_FILE_ATTRIBUTES) {
      return error == ERROR_FILE_NOT_FOUND ? kStatusNotFound : StatusFromWinError(error);
    }
  } else {
    do {
      const std::wstring_view name = data.cFileName;
      if (name == L".") {
        dot = EntryOf(data);
        haveDot = true;
      } else if (name == L"..") {
        dotDot = EntryOf(data);
        haveDotDot = true;
      } else {
        named.push_back(EntryOf(data));
        shortNames.emplace_back(data.cAlternateFileName);
      }
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
  }

  // Names are given in the order of the host names, so that the same
  // directory gives the same names in every run.
  std::vector<std::size_t> order(named.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return named[a].host < named[b].host; });
  std::unordered_set<std::string> taken;
  const auto take = [&](Entry& entry, std::string name) {
    std::string folded = name;
    for (char& c : folded) c = DosUpper(c);
    if (name.empty() || !taken.insert(folded).second) return false;
    entry.dos = std::move(name);
    return true;
  };
  // The volume's short names first, then long names that are 8.3 names,
  // then aliases for the rest.
  for (const std::size_t i : order) {
    std::string spelled;
    if (shortNames[i].empty() || !dosnames::Cp437FromUtf16(Utf16(shortNames[i]), spelled)) {
      continue;
    }
    for (char& c : spelled) c = DosUpper(c);
    if (dosnames::IsDosName(spelled)) take(named[i], spelled);
  }
  for (const std::size_t i : order) {
    if (named[i].dos.empty()) take(named[i], dosnames::ShortDosName(Utf16(named[i].host)));
  }
  for (const std::size_t i : order) {
    for (std::uint32_t attempt = 0; named[i].dos.empty(); ++attempt) {
      take(named[i], dosnames::DosAlias(Utf16(named[i].host), attempt));
    }
  }
  for (Entry& entry : named) {
    if (dosnames::ShortDosName(Utf16(entry.host)) != entry.dos) {
      entry.order = dosnames::OrderName(Utf16(entry.host));
    }
  }
  std::sort(named.begin(), named.end(), [](const Entry& a, const Entry& b) {
    const int by = dosnames::CompareBlankPadded(a.order.empty() ? a.dos : a.order,
                                                b.order.empty() ? b.dos : b.order);
    return by != 0 ? by < 0 : a.host < b.host;
  });

  const bool root = RootLength(directory) >= directory.size();
  if (!root) {
    if (!haveDot) haveDot = DirectoryEntry(directory, L".", dot);
    if (!haveDotDot) {
      std::wstring parent = directory + L"\\..";
      std::wstring full;
      haveDotDot = FullPath(parent, full) && DirectoryEntry(full, L"..", dotDot);
    }
    dot.host = L".";
    dot.dos = ".";
    dotDot.host = L"..";
    dotDot.dos = "..";
    listing.entries.push_back(dot);
    listing.entries.push_back(dotDot);
  }
  listing.firstName = listing.entries.size();
  for (Entry& entry : named) listing.entries.push_back(std::move(entry));
  return kStatusOk;
}

// The entry `component` (code page 437) names in a listing: its DOS name,
// else its host name without regard to case. Trailing dots mean "no
// extension". Null when there is none.
const Entry* FindIn(const Listing& listing, std::string_view component) {
  while (component.size() > 1 && component.back() == '.' && component != "..") {
    component.remove_suffix(1);
  }
  for (const Entry& entry : listing.entries) {
    if (dosnames::SameDosName(entry.dos, component)) return &entry;
  }
  const std::wstring wide = Wide(dosnames::Utf16FromCp437(component));
  for (std::size_t i = listing.firstName; i < listing.entries.size(); ++i) {
    if (SameText(listing.entries[i].host, wide)) return &listing.entries[i];
  }
  return nullptr;
}

// The DOS name of the entry `name` of the directory `directory`.
std::string DosNameOf(const std::wstring& directory, const std::wstring& name) {
  Listing listing;
  if (ReadListing(directory, listing) == kStatusOk) {
    for (std::size_t i = listing.firstName; i < listing.entries.size(); ++i) {
      if (listing.entries[i].host == name) return listing.entries[i].dos;
    }
    for (std::size_t i = listing.firstName; i < listing.entries.size(); ++i) {
      if (SameText(listing.entries[i].host, name)) return listing.entries[i].dos;
    }
  }
  const std::string shortName = dosnames::ShortDosName(Utf16(name));
  return shortName.empty() ? Cp437Or(name, '_') : shortName;
}

// Maps a DOS path (code page 437) onto a Windows path. Every directory on
// the way must exist; the last component is the entry it names, or the
// name as given when there is none (so that a file can be created).
int ResolveDosPath(std::string_view dosPath, std::wstring& host) {
  const std::size_t nul = dosPath.find('\0');
  if (nul != std::string_view::npos) dosPath = dosPath.substr(0, nul);
  while (!dosPath.empty() && dosPath.front() == ' ') dosPath.remove_prefix(1);
  while (!dosPath.empty() && dosPath.back() == ' ') dosPath.remove_suffix(1);
  if (dosPath.empty()) return kStatusNotFound;
  std::wstring full;
  if (!FullPath(Wide(dosnames::Utf16FromCp437(dosPath)), full)) return kStatusNotFound;
  if (Exists(full)) {
    host = full;
    return kStatusOk;
  }
  // Some component is an alias of this view, or missing.
  const std::size_t root = RootLength(full);
  if (root == 0) return kStatusNotFound;
  std::wstring built = full.substr(0, root);
  std::wstring_view rest = std::wstring_view(full).substr(root);
  const bool trailing = !rest.empty() && IsSeparator(rest.back());
  while (!rest.empty()) {
    std::size_t end = 0;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    const std::wstring component(rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (component.empty()) continue;
    std::wstring candidate = built;
    AppendComponent(candidate, component);
    if (Exists(candidate)) {
      built = std::move(candidate);
      continue;
    }
    Listing listing;
    const Entry* entry = nullptr;
    if (ReadListing(built, listing) == kStatusOk) {
      entry = FindIn(listing, Cp437Or(component, '|'));
    }
    if (entry != nullptr) {
      AppendComponent(built, entry->host);
    } else if (rest.empty()) {
      built = std::move(candidate);
    } else {
      return kStatusNotFound;
    }
  }
  if (trailing) AppendComponent(built, L"");
  host = std::move(built);
  return kStatusOk;
}

// The DOS path of a Windows path.
std::string DosPathOfHost(const std::wstring& path) {
  std::wstring full;
  if (!FullPath(path, full)) full = path;
  const std::size_t root = RootLength(full);
  std::string dos;
  if (root == 3) {
    dos += DosUpper(static_cast<char>(full[0]));
    dos += ":\\";
  } else {
    dos = Cp437Or(std::wstring_view(full).substr(0, root), '_');
    for (char& c : dos) c = c == '/' ? '\\' : c;
  }
  std::wstring built = full.substr(0, root);
  std::wstring_view rest = std::wstring_view(full).substr(root);
  while (!rest.empty()) {
    std::size_t end = 0;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    const std::wstring component(rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (component.empty()) continue;
    if (!dos.empty() && dos.back() != '\\') dos += '\\';
    dos += DosNameOf(built, component);
    AppendComponent(built, component);
  }
  return dos;
}

}  // namespace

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

  Listing search;
  std::size_t searchNext = 0;
  std::size_t searchEnd = 0;
  bool searchWild = false;
  std::string searchPattern;

  int Flush(Output& out) {
    if (out.pending.empty()) return kStatusOk;
    const int status = WriteAllTo(out.handle, out.pending);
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
      if (out.console) return WriteToConsole(out.handle, WideFromUtf8(out.converted));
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
    if (out.pending.size() >= kOutputBufferLimit) return Flush(out);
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
      return StatusFromWinError(error);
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

WindowsPlatform::WindowsPlatform() : impl_(std::make_unique<Impl>()) {
  Impl& p = *impl_;
  p.console.handle = ::GetStdHandle(STD_OUTPUT_HANDLE);
  p.console.console = IsConsoleHandle(p.console.handle);
  p.errorHandle = ::GetStdHandle(STD_ERROR_HANDLE);
  p.conout = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (p.conout != INVALID_HANDLE_VALUE && IsConsoleHandle(p.conout)) {
    p.device.handle = p.conout;
    p.device.console = true;
  } else {
    if (p.conout != INVALID_HANDLE_VALUE) ::CloseHandle(p.conout);
    p.conout = INVALID_HANDLE_VALUE;
    p.device.handle = p.errorHandle;
    p.device.console = IsConsoleHandle(p.errorHandle);
  }
  p.shareLine = p.console.console && p.device.console;
  p.input = ::GetStdHandle(STD_INPUT_HANDLE);
  // A redirected standard input (even the NUL device, which is a character
  // device too) has no console mode.
  p.inputConsole = IsConsoleHandle(p.input);
  p.console.pending.reserve(kOutputBufferLimit + 1024);
}

WindowsPlatform::~WindowsPlatform() {
  FlushConsole();
  for (HANDLE h : impl_->files) {
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  }
  if (impl_->conout != INVALID_HANDLE_VALUE) ::CloseHandle(impl_->conout);
}

int WindowsPlatform::WriteChannel(Channel channel, std::string_view bytes, bool text, TextSet set) {
  Impl::Output& out = channel == Channel::kConsole ? impl_->console : impl_->device;
  Impl::Output& other = channel == Channel::kConsole ? impl_->device : impl_->console;
  // Whatever waits for the other channel goes first, so that the order of
  // the two channels is the order of the writes.
  const int flushed = impl_->Flush(other);
  const int status = impl_->WriteTo(out, bytes, text, set);
  return status != kStatusOk ? status : flushed;
}

int WindowsPlatform::WriteConsole(Channel channel, std::string_view bytes) {
  return WriteChannel(channel, bytes, false, TextSet::kOwn);
}

int WindowsPlatform::WriteConsoleText(Channel channel, std::string_view bytes, TextSet set) {
  return WriteChannel(channel, bytes, true, set);
}

bool WindowsPlatform::IsTerminal(Channel channel) {
  return (channel == Channel::kConsole ? impl_->console : impl_->device).console;
}

int WindowsPlatform::TerminalColumns(Channel channel) {
  const Impl::Output& out = channel == Channel::kConsole ? impl_->console : impl_->device;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (out.console && ::GetConsoleScreenBufferInfo(out.handle, &info)) {
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    if (columns > 0) return columns;
  }
  return 80;
}

void WindowsPlatform::SetUtf8Output(bool on) {
  for (Impl::Output* out : {&impl_->console, &impl_->device}) {
    out->utf8 = on && !out->console;
    out->plainLines = on && !out->console;
  }
}

std::string WindowsPlatform::StatusText(int status) {
  const DWORD error = ErrorOfStatus(status);
  if (error == 0) return std::string();
  wchar_t buffer[512];
  const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, error, 0, buffer, 512, nullptr);
  std::wstring text(buffer, n);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                           text.back() == L'.')) {
    text.pop_back();
  }
  return Cp437Or(text, '?');
}

bool WindowsPlatform::ChannelsShareLine() { return impl_->shareLine; }

int WindowsPlatform::FlushConsole() {
  const int a = impl_->Flush(impl_->console);
  const int b = impl_->Flush(impl_->device);
  return a != kStatusOk ? a : b;
}

int WindowsPlatform::ReadConsoleLine(std::string& line) {
  FlushConsole();
  Impl& p = *impl_;
  line.clear();
  if (p.inputConsole) {
    // The console's own line editing and echo apply.
    std::wstring text;
    wchar_t chunk[512];
    for (;;) {
      DWORD got = 0;
      if (!::ReadConsoleW(p.input, chunk, 512, &got, nullptr)) return LastStatus();
      if (got == 0) break;
      text.append(chunk, got);
      if (text.back() == L'\n') break;
    }
    if (text.empty()) return kStatusEndOfFile;
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
    line = Cp437Or(text, '?');
    return kStatusOk;
  }
  for (;;) {
    const std::size_t lf = p.inputBuffer.find('\n', p.inputPos);
    if (lf != std::string::npos) {
      line.assign(p.inputBuffer, p.inputPos, lf - p.inputPos);
      p.inputPos = lf + 1;
      return kStatusOk;
    }
    const int r = p.Fill();
    if (r == 1) continue;
    if (r != 0) return r;
    if (p.inputPos < p.inputBuffer.size()) {  // a last line without line end
      line.assign(p.inputBuffer, p.inputPos, std::string::npos);
      p.inputPos = p.inputBuffer.size();
      return kStatusOk;
    }
    return kStatusEndOfFile;
  }
}

int WindowsPlatform::ReadKeyByte() {
  Impl& p = *impl_;
  if (p.heldScanCode >= 0) {
    const int scanCode = p.heldScanCode;
    p.heldScanCode = -1;
    return scanCode;
  }
  FlushConsole();
  if (!p.inputConsole) {
    if (p.inputPos >= p.inputBuffer.size() && p.Fill() != 1) return -1;
    return static_cast<unsigned char>(p.inputBuffer[p.inputPos++]);
  }
  // One key without echo or line editing; Ctrl-C is a key, not a signal.
  DWORD mode = 0;
  ::GetConsoleMode(p.input, &mode);
  ::SetConsoleMode(p.input, mode & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT |
                                                       ENABLE_ECHO_INPUT));
  int result = -1;
  for (;;) {
    INPUT_RECORD record;
    DWORD got = 0;
    if (!::ReadConsoleInputW(p.input, &record, 1, &got) || got == 0) break;
    if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    if (key.uChar.UnicodeChar != 0) {
      const int byte = dosnames::Cp437OfUtf16(static_cast<char16_t>(key.uChar.UnicodeChar));
      result = byte < 0 ? '?' : byte;
      break;
    }
    if (IsModifierKey(key.wVirtualKeyCode)) continue;
    // An extended key: 0, then its PC scan code.
    p.heldScanCode = key.wVirtualScanCode & 0xFF;
    result = 0;
    break;
  }
  ::SetConsoleMode(p.input, mode);
  return result;
}

void WindowsPlatform::WriteStandardError(std::string_view bytes) {
  Impl& p = *impl_;
  p.Flush(p.console);
  if (p.device.handle == p.errorHandle) p.Flush(p.device);
  if (IsConsoleHandle(p.errorHandle)) {
    WriteToConsole(p.errorHandle, Wide(dosnames::Utf16FromCp437(bytes)));
  } else {
    WriteAllTo(p.errorHandle, bytes);
  }
}

bool WindowsPlatform::DirectoryWritable(const std::wstring& directory) {
  std::wstring probe = directory;
  AppendComponent(probe, L"VELOR.~WR");
  HANDLE h = ::CreateFileW(Extended(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    ::CloseHandle(h);
    return true;
  }
  return ::GetLastError() == ERROR_FILE_EXISTS;
}

std::wstring WindowsPlatform::SettingsFallbackDirectory() {
  wchar_t buffer[MAX_PATH];
  const DWORD n = ::GetEnvironmentVariableW(L"APPDATA", buffer, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return {};
  std::wstring directory(buffer, n);
  AppendComponent(directory, L"velor");
  return directory;
}

int WindowsPlatform::HostPath(std::string_view path, std::string& hostPath) {
  std::wstring host;
  const int status = ResolveDosPath(path, host);
  if (status != kStatusOk) return status;
  hostPath = dosnames::Utf8FromUtf16(Utf16(LongPath(host)));
  return kStatusOk;
}

int WindowsPlatform::OpenFile(std::string_view path, OpenStatus status, Access access,
                              int& handle) {
  std::wstring host;
  const int resolved = ResolveDosPath(path, host);
  if (resolved != kStatusOk) return resolved;
  const DWORD attributes = Attributes(host);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return kStatusAccessDenied;
  }
  DWORD desired = 0;
  switch (access) {
    case Access::kRead:
      desired = GENERIC_READ;
      break;
    case Access::kWrite:
      desired = GENERIC_WRITE;
      break;
    case Access::kReadWrite:
      desired = GENERIC_READ | GENERIC_WRITE;
      break;
  }
  DWORD disposition = OPEN_EXISTING;
  if (status == OpenStatus::kNew) disposition = CREATE_NEW;
  if (status == OpenStatus::kUnknown) disposition = OPEN_ALWAYS;
  HANDLE h = ::CreateFileW(Extended(host).c_str(), desired,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastStatus();
  // Only files on a disk are the program's: a device (CON, NUL, COM1) or a
  // pipe is refused.
  if (::GetFileType(h) != FILE_TYPE_DISK) {
    ::CloseHandle(h);
    return kStatusAccessDenied;
  }
  std::vector<HANDLE>& files = impl_->files;
  auto slot = std::find(files.begin(), files.end(), INVALID_HANDLE_VALUE);
  if (slot == files.end()) {
    files.push_back(h);
    slot = files.end() - 1;
  } else {
    *slot = h;
  }
  handle = static_cast<int>(slot - files.begin());
  return kStatusOk;
}

namespace {

HANDLE FileHandle(const std::vector<HANDLE>& files, int handle) {
  if (handle < 0 || static_cast<std::size_t>(handle) >= files.size()) return INVALID_HANDLE_VALUE;
  return files[static_cast<std::size_t>(handle)];
}

constexpr int kStatusBadHandle = kStatusOtherBase + ERROR_INVALID_HANDLE;

}  // namespace

int WindowsPlatform::ReadFile(int handle, void* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  HANDLE h = FileHandle(impl_->files, handle);
  if (h == INVALID_HANDLE_VALUE) return kStatusBadHandle;
  auto* out = static_cast<char*>(buffer);
  while (got < size) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - got, 1u << 30));
    DWORD n = 0;
    if (!::ReadFile(h, out + got, chunk, &n, nullptr)) return LastStatus();
    if (n == 0) break;
    got += n;
  }
  return kStatusOk;
}

int WindowsPlatform::WriteFile(int handle, const void* data, std::size_t size) {
  HANDLE h = FileHandle(impl_->files, handle);
  if (h == INVALID_HANDLE_VALUE) return kStatusBadHandle;
  return WriteAllTo(h, std::string_view(static_cast<const char*>(data), size));
}

int WindowsPlatform::SeekFile(int handle, std::int64_t offset) {
  HANDLE h = FileHandle(impl_->files, handle);
  if (h == INVALID_HANDLE_VALUE) return kStatusBadHandle;
  LARGE_INTEGER to;
  to.QuadPart = offset;
  return ::SetFilePointerEx(h, to, nullptr, FILE_BEGIN) ? kStatusOk : LastStatus();
}

int WindowsPlatform::FileSize(int handle, std::uint64_t& size) {
  HANDLE h = FileHandle(impl_->files, handle);
  if (h == INVALID_HANDLE_VALUE) return kStatusBadHandle;
  LARGE_INTEGER n;
  if (!::GetFileSizeEx(h, &n)) return LastStatus();
  size = static_cast<std::uint64_t>(n.QuadPart);
  return kStatusOk;
}

int WindowsPlatform::TruncateFile(int handle) {
  HANDLE h = FileHandle(impl_->files, handle);
  if (h == INVALID_HANDLE_VALUE) return kStatusBadHandle;
  return ::SetEndOfFile(h) ? kStatusOk : LastStatus();
}

int WindowsPlatform::CloseFile(int handle) {
  HANDLE h = FileHandle(impl_->files, handle);
  if (h == INVALID_HANDLE_VALUE) return kStatusBadHandle;
  impl_->files[static_cast<std::size_t>(handle)] = INVALID_HANDLE_VALUE;
  return ::CloseHandle(h) ? kStatusOk : LastStatus();
}

int WindowsPlatform::RenameFile(std::string_view from, std::string_view to) {
  std::wstring hostFrom;
  std::wstring hostTo;
  int status = ResolveDosPath(from, hostFrom);
  if (status == kStatusOk) status = ResolveDosPath(to, hostTo);
  if (status != kStatusOk) return status;
  return ::MoveFileExW(Extended(hostFrom).c_str(), Extended(hostTo).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? kStatusOk
             : LastStatus();
}

int WindowsPlatform::RemoveFile(std::string_view path) {
  std::wstring host;
  const int status = ResolveDosPath(path, host);
  if (status != kStatusOk) return status;
  return ::DeleteFileW(Extended(host).c_str()) ? kStatusOk : LastStatus();
}

int WindowsPlatform::ReplaceFile(std::string_view path, std::string_view temporaryName,
                                 std::string_view content) {
  std::wstring target;
  int status = ResolveDosPath(path, target);
  if (status != kStatusOk) return status;
  // A link is followed to the file it leads to, which is replaced where it
  // is, so that the temporary file lies in the same directory.
  const DWORD attributes = Attributes(target);
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return kStatusAccessDenied;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      HANDLE h = ::CreateFileW(Extended(target).c_str(), 0,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
      if (h == INVALID_HANDLE_VALUE) return LastStatus();
      wchar_t final[32768];
      const DWORD n = ::GetFinalPathNameByHandleW(h, final, 32768, FILE_NAME_NORMALIZED);
      ::CloseHandle(h);
      if (n == 0 || n >= 32768) return LastStatus();
      target.assign(final, n);
    }
  }
  std::wstring directory;
  std::wstring name;
  SplitPath(target, directory, name);
  std::wstring temporary = directory;
  AppendComponent(temporary, Wide(dosnames::Utf16FromCp437(temporaryName)));

  // A file left by an earlier run that ended half-way is removed when it is
  // a plain file; anything else there (a link, a directory) is not touched.
  const DWORD left = Attributes(temporary);
  if (left != INVALID_FILE_ATTRIBUTES) {
    if (left & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return kStatusFileExists;
    if (!::DeleteFileW(Extended(temporary).c_str())) return LastStatus();
  }
  HANDLE h = ::CreateFileW(Extended(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastStatus();
  status = WriteAllTo(h, content);
  if (status == kStatusOk && !::FlushFileBuffers(h)) status = LastStatus();
  if (!::CloseHandle(h) && status == kStatusOk) status = LastStatus();
  if (status == kStatusOk && !::MoveFileExW(Extended(temporary).c_str(), Extended(target).c_str(),
                                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    status = LastStatus();
  }
  if (status != kStatusOk) ::DeleteFileW(Extended(temporary).c_str());
  return status;
}

int WindowsPlatform::FindHostEntry(std::string_view path, HostEntry& entry) {
  const std::size_t nul = path.find('\0');
  if (nul != std::string_view::npos) path = path.substr(0, nul);
  const std::size_t separator = path.find_last_of("\\/");
  std::size_t split = separator == std::string_view::npos ? 0 : separator + 1;
  if (split == 0 && path.size() >= 2 && path[1] == ':') split = 2;
  std::string directory(path.substr(0, split));
  const std::string_view last = path.substr(split);
  if (last.empty() || last == "." || last == "..") return kStatusNotFound;
  if (directory.empty() || directory.back() == ':') directory += '.';
  std::wstring host;
  Listing listing;
  if (ResolveDosPath(directory, host) != kStatusOk || ReadListing(host, listing) != kStatusOk) {
    return kStatusNotFound;
  }
  // Host names are told apart without regard to case, as Windows does.
  const std::wstring wanted = Wide(dosnames::Utf16FromCp437(last));
  for (std::size_t i = listing.firstName; i < listing.entries.size(); ++i) {
    const Entry& candidate = listing.entries[i];
    if (!SameText(candidate.host, wanted)) continue;
    if (candidate.attributes & FILE_ATTRIBUTE_DEVICE) return kStatusNotFound;
    entry.directory = (candidate.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entry.dosDirectory = DosPathOfHost(host);
    if (entry.dosDirectory.empty() || entry.dosDirectory.back() != '\\') {
      entry.dosDirectory += '\\';
    }
    entry.dosName = candidate.dos;
    return kStatusOk;
  }
  return kStatusNotFound;
}

int WindowsPlatform::DosForm(std::string_view path, std::string& dosPath) {
  std::wstring host;
  if (ResolveDosPath(path, host) != kStatusOk) return kStatusNotFound;
  dosPath = DosPathOfHost(host);
  return kStatusOk;
}

bool WindowsPlatform::HostTextIsUtf8() {
  // Arguments and typed answers arrive as wide text and are spelt in code
  // page 437 before the program sees them.
  return false;
}

int WindowsPlatform::FindFirst(std::string_view pattern, FindRecord& record) {
  Impl& p = *impl_;
  p.search.entries.clear();
  p.searchNext = p.searchEnd = 0;
  const std::size_t nul = pattern.find('\0');
  if (nul != std::string_view::npos) pattern = pattern.substr(0, nul);
  while (!pattern.empty() && pattern.back() == ' ') pattern.remove_suffix(1);
  const std::size_t separator = pattern.find_last_of("\\/");
  std::size_t split = separator == std::string_view::npos ? 0 : separator + 1;
  if (split == 0 && pattern.size() >= 2 && pattern[1] == ':') split = 2;
  std::string directory(pattern.substr(0, split));
  const std::string_view last = pattern.substr(split);
  if (last.empty()) return kStatusNotFound;
  if (directory.empty() || directory.back() == ':') directory += '.';
  std::wstring host;
  if (ResolveDosPath(directory, host) != kStatusOk) return kStatusNotFound;
  if (ReadListing(host, p.search) != kStatusOk) return kStatusNotFound;
  p.searchWild = dosnames::HasWildcard(last);
  if (p.searchWild) {
    p.searchPattern.assign(last);
    p.searchEnd = p.search.entries.size();
  } else {
    const Entry* entry = FindIn(p.search, last);
    if (entry == nullptr) {
      p.search.entries.clear();
      return kStatusNotFound;
    }
    p.searchNext = static_cast<std::size_t>(entry - p.search.entries.data());
    p.searchEnd = p.searchNext + 1;
  }
  return FindNext(record);
}

int WindowsPlatform::FindNext(FindRecord& record) {
  Impl& p = *impl_;
  while (p.searchNext < p.searchEnd) {
    const Entry& entry = p.search.entries[p.searchNext++];
    if (p.searchWild && !dosnames::PatternMatches(p.searchPattern, entry.dos)) continue;
    record.attributes = static_cast<std::uint8_t>(entry.attributes & kDosAttributeMask);
    PackTime(entry.written, record.date, record.time);
    record.size = static_cast<std::uint32_t>(std::min<std::uint64_t>(entry.size, 0xFFFFFFFFu));
    std::memset(record.name, 0, sizeof record.name);
    std::memcpy(record.name, entry.dos.data(), std::min<std::size_t>(entry.dos.size(), 12));
    record.orderName = entry.order;
    return kStatusOk;
  }
  p.search.entries.clear();
  p.searchNext = p.searchEnd = 0;
  return kStatusNotFound;
}

int WindowsPlatform::DirectoryIdentity(std::string_view path, DirIdentity& identity) {
  std::wstring host;
  if (ResolveDosPath(path, host) != kStatusOk) return kStatusNotFound;
  HANDLE h = ::CreateFileW(Extended(host).c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return kStatusNotFound;
  BY_HANDLE_FILE_INFORMATION info;
  const bool ok = ::GetFileInformationByHandle(h, &info) &&
                  (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  ::CloseHandle(h);
  if (!ok) return kStatusNotFound;
  identity.device = info.dwVolumeSerialNumber;
  identity.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return kStatusOk;
}

void WindowsPlatform::GetCurrentDirectory(std::string& drive, std::string& directory) {
  const DWORD n = ::GetCurrentDirectoryW(0, nullptr);
  std::wstring current(n, L'\0');
  const DWORD got = ::GetCurrentDirectoryW(n, current.data());
  current.resize(got < n ? got : 0);
  const std::string dos = DosPathOfHost(current);
  if (dos.size() >= 2 && dos[1] == ':') {
    drive = dos.substr(0, 2);
    directory = dos.size() > 3 ? dos.substr(3) : std::string();
  } else {
    drive = "C:";
    directory.clear();
  }
}

bool WindowsPlatform::HostRootHasEntry(std::string_view) {
  // Windows paths are DOS paths already: an argument beginning with "/" is
  // always read as switches.
  return false;
}

std::string WindowsPlatform::DosPathOf(const std::wstring& hostPath) {
  return DosPathOfHost(hostPath);
}

std::string WindowsPlatform::ProgramPath() {
  std::wstring module(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, module.data(), static_cast<DWORD>(module.size()));
    if (n == 0) return std::string();
    if (n < module.size()) {
      module.resize(n);
      break;
    }
    module.resize(module.size() * 2);
  }
  return DosPathOfHost(module);
}

std::string WindowsPlatform::SettingsDirectory(std::string_view programDirectory,
                                               std::string_view fileName) {
  std::string dosFile(programDirectory);
  dosFile.append(fileName);
  std::wstring file;
  if (ResolveDosPath(dosFile, file) != kStatusOk) return std::string(programDirectory);
  std::wstring directory;
  std::wstring name;
  SplitPath(file, directory, name);
  // A settings file beside the program is used wherever it can be: a
  // portable copy keeps its own.
  if (Exists(file) || DirectoryWritable(directory)) return std::string(programDirectory);
  const std::wstring fallback = SettingsFallbackDirectory();
  if (fallback.empty()) return std::string(programDirectory);
  std::wstring parent;
  SplitPath(fallback, parent, name);
  ::CreateDirectoryW(Extended(parent).c_str(), nullptr);
  ::CreateDirectoryW(Extended(fallback).c_str(), nullptr);
  std::string dos = DosPathOfHost(fallback);
  if (dos.empty() || dos.back() != '\\') dos += '\\';
  return dos;
}

std::string WindowsPlatform::ExpandHome(std::string_view path) {
  if (path.empty() || path[0] != '~' || (path.size() > 1 && path[1] != '/' && path[1] != '\\')) {
    return std::string(path);
  }
  wchar_t buffer[MAX_PATH];
  const DWORD n = ::GetEnvironmentVariableW(L"USERPROFILE", buffer, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return std::string(path);
  return DosPathOfHost(std::wstring(buffer, n)) + std::string(path.substr(1));
}

std::string WindowsPlatform::DataDirectory(std::string_view programDirectory, std::string_view) {
  // The font database ships beside the program.
  return std::string(programDirectory);
}

void WindowsPlatform::GetDate(int& year, int& month, int& day) {
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  year = now.wYear;
  month = now.wMonth;
  day = now.wDay;
}

void* WindowsPlatform::AllocateTable(std::size_t bytes, int& status) {
  void* table = std::malloc(bytes == 0 ? 1 : bytes);
  status = table != nullptr ? kStatusOk : kStatusNoMemory;
  return table;
}

void WindowsPlatform::FreeTable(void* table) { std::free(table); }

std::vector<std::string> WindowsArguments() {
  std::vector<std::string> arguments;
  int count = 0;
  LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (argv == nullptr) return arguments;
  for (int i = 1; i < count; ++i) {
    const std::wstring argument = argv[i];
    std::string spelled;
    if (dosnames::Cp437FromUtf16(Utf16(argument), spelled)) {
      arguments.push_back(std::move(spelled));
      continue;
    }
    std::wstring full;
    if (FullPath(argument, full) && Exists(full)) {
      std::string dos = DosPathOfHost(full);
      if (IsSeparator(argument.back()) && !dos.empty() && dos.back() != '\\') dos += '\\';
      arguments.push_back(std::move(dos));
      continue;
    }
    arguments.push_back(Cp437Or(argument, '|'));
  }
  ::LocalFree(argv);
  return arguments;
}

}  // namespace velor
