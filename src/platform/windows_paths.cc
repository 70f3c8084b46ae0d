// The helpers the files of the Windows platform share (see
// windows_detail.h).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "base/char_sets.h"
#include "platform/dos_names.h"
#include "platform/windows_detail.h"

namespace velor {

namespace win {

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

namespace {

// Gives every entry of a directory its DOS name (the volume's short names
// first, then long names that are 8.3 names, then aliases for the rest)
// and puts the entries in listing order.
void NameInListingOrder(std::vector<Entry>& named, const std::vector<std::wstring>& shortNames) {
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
}

}  // namespace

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

  NameInListingOrder(named, shortNames);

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

int IdentityOfDirectory(const std::wstring& host, DirIdentity& identity) {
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

}  // namespace win

}  // namespace velor
