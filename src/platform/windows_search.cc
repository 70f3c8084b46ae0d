// The directory search of the Windows platform: entries by DOS name,
// directory identities and the current directory.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "base/char_sets.h"
#include "platform/dos_names.h"
#include "platform/windows_detail.h"

namespace velor {

using namespace win;

// Splits the path into a directory and a last component, lists the directory and compares host
// names with that component. `entry` is written only when one matches; every failure, an
// unreadable directory included, returns kStatusNotFound.
int WindowsPlatform::FindHostEntry(std::string_view path, HostEntry& entry) {
  const std::size_t nul = path.find('\0');
  if (nul != std::string_view::npos) path = path.substr(0, nul);
  const std::size_t separator = path.find_last_of("\\/");
  // The separator stays with the directory: "C:\GEO\A.TXT" splits at 7 into "C:\GEO\" and "A.TXT".
  std::size_t split = separator == std::string_view::npos ? 0 : separator + 1;
  // "A:FILE" has no separator, so the split falls behind the colon.
  if (split == 0 && path.size() >= 2 && path[1] == ':') split = 2;
  std::string directory(path.substr(0, split));
  const std::string_view last = path.substr(split);
  if (last.empty() || last == "." || last == "..") return kStatusNotFound;
  // An empty directory becomes "." and "A:" becomes "A:.", the current directory there.
  if (directory.empty() || directory.back() == ':') directory += '.';
  std::wstring host;
  Listing listing;
  if (ResolveDosPath(directory, host) != kStatusOk || ReadListing(host, listing) != kStatusOk) {
    return kStatusNotFound;
  }
  // Host names are told apart without regard to case, as Windows does.
  const std::wstring wanted = Wide(dosnames::Utf16FromCp437(last));
  // Entries before `firstName` are passed over here, while a wildcard search in FindFirst starts
  // at entry 0.
  for (std::size_t i = listing.firstName; i < listing.entries.size(); ++i) {
    const Entry& candidate = listing.entries[i];
    if (!SameText(candidate.host, wanted)) continue;
    // A matching device ends the search; later entries are not tried.
    if (candidate.attributes & FILE_ATTRIBUTE_DEVICE) return kStatusNotFound;
    entry.directory = (candidate.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entry.dosDirectory = DosPathOfHost(host);
    // The directory ends in "\" so that `dosName` can follow directly; a root such as "C:\" has it
    // already.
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

// Starts the one search that impl_ holds, replacing an earlier one. It keeps the listing and the
// range from `searchNext` up to, but without, `searchEnd`, which FindNext then walks.
int WindowsPlatform::FindFirst(std::string_view pattern, FindRecord& record) {
  Impl& p = *impl_;
  p.search.entries.clear();
  // Emptied before the first return, so that FindNext finds nothing after a failed FindFirst.
  p.searchNext = p.searchEnd = 0;
  // The cut at the NUL comes before the trimming, since blanks in front of the NUL are at the end
  // only then.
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
    // `last` points into the caller's text, which need not last until the next FindNext, so the
    // pattern is copied.
    p.searchPattern.assign(last);
    p.searchEnd = p.search.entries.size();
  } else {
    const Entry* entry = FindIn(p.search, last);
    if (entry == nullptr) {
      p.search.entries.clear();
      return kStatusNotFound;
    }
    // A plain name makes a range of one: entry 5 gives 5 to 6, and FindNext skips the pattern
    // test.
    p.searchNext = static_cast<std::size_t>(entry - p.search.entries.data());
    p.searchEnd = p.searchNext + 1;
  }
  return FindNext(record);
}

int WindowsPlatform::FindNext(FindRecord& record) {
  Impl& p = *impl_;
  while (p.searchNext < p.searchEnd) {
    // The index moves on before the test, so a rejected entry is not met again.
    const Entry& entry = p.search.entries[p.searchNext++];
    if (p.searchWild && !dosnames::PatternMatches(p.searchPattern, entry.dos)) continue;
    record.attributes = static_cast<std::uint8_t>(entry.attributes & kDosAttributeMask);
    PackTime(entry.written, record.date, record.time);
    // A size beyond 32 bits is capped at 0xFFFFFFFF; a plain cast would turn 0x100000001 into 1.
    record.size = static_cast<std::uint32_t>(std::min<std::uint64_t>(entry.size, 0xFFFFFFFFu));
    // Clearing first leaves zeros behind a short name; 12 bytes hold eight characters, the dot and
    // three more.
    std::memset(record.name, 0, sizeof record.name);
    std::memcpy(record.name, entry.dos.data(), std::min<std::size_t>(entry.dos.size(), 12));
    record.orderName = entry.order;
    return kStatusOk;
  }
  // At the end the range is emptied too, so further calls keep returning kStatusNotFound.
  p.search.entries.clear();
  p.searchNext = p.searchEnd = 0;
  return kStatusNotFound;
}

int WindowsPlatform::DirectoryIdentity(std::string_view path, DirIdentity& identity) {
  std::wstring host;
  if (ResolveDosPath(path, host) != kStatusOk) return kStatusNotFound;
  return IdentityOfDirectory(host, identity);
}

void WindowsPlatform::GetCurrentDirectory(std::string& drive, std::string& directory) {
  // The first call returns the length with the terminating NUL, the second without it: 7, then 6
  // for "C:\GEO". A second result not below `n` means failure or a directory grown longer
  // meanwhile, and the text is dropped.
  const DWORD n = ::GetCurrentDirectoryW(0, nullptr);
  std::wstring current(n, L'\0');
  const DWORD got = ::GetCurrentDirectoryW(n, current.data());
  current.resize(got < n ? got : 0);
  const std::string dos = DosPathOfHost(current);
  if (dos.size() >= 2 && dos[1] == ':') {
    drive = dos.substr(0, 2);
    // The directory comes without its leading "\": "C:\GEO\DOCS" gives "GEO\DOCS", and the root
    // "C:\" gives an empty string.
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

}  // namespace velor
