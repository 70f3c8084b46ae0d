/*
 * Translates paths both ways between DOS form and host form, one component at a time, with the
 * directory listings deciding which name stands for which entry. Going to the host, DirectoryOf
 * splits a path and walks its directory part through Descend, and Resolve then takes the last
 * component the same way. Going back, DosPathOf walks a host path and spells each component by the
 * DOS name its listing gave out. The queries at the end combine these two walks with what the
 * listings already know. All of them share cwd_, the listings and a memo of the last directory
 * part walked.
 */
#include <sys/stat.h>

#include <algorithm>

#include "platform/dos_view_detail.h"

namespace velor {

using dosview::AppendComponent;
using dosview::IsSeparator;
using dosview::kAttrDirectory;
using dosview::ToParent;
using dosview::Upper;
using dosview::WithoutTrailingDots;

// Moves hostPath one component down, or up for "..", and leaves it unchanged on failure. With
// mustExist false, a name missing from a readable directory is still appended, so that a path to a
// file not yet created can be resolved.
int DosView::Descend(std::string& hostPath, std::string_view component, bool mustExist) {
  if (component == ".") return kStatusOk;
  if (component == "..") {
    ToParent(hostPath);
    return kStatusOk;
  }
  std::shared_ptr<Listing> listing = SharedListingOf(hostPath);
  const Entry* entry = listing != nullptr ? Lookup(listing, component) : nullptr;
  if (entry != nullptr) {
    AppendComponent(hostPath, listing->Host(*entry));
    return kStatusOk;
  }
  if (listing != nullptr) {
    if (mustExist) return kStatusNotFound;
  } else if (readStatus_ == kStatusTooManyFiles) {
    // The directory could not be opened for want of a descriptor: the name
    // as written would be a guess (an alias names no host file), and the
    // caller may free descriptors and try again.
    return kStatusTooManyFiles;
  }
  // A directory that cannot be read may still be passed through: its
  // entries are taken by their exact names.
  const std::string_view bare = WithoutTrailingDots(component);
  // A component made of dots alone, such as "...", has nothing left to name an entry by.
  if (bare.empty()) return kStatusNotFound;
  AppendComponent(hostPath, bare);
  return kStatusOk;
}

// Splits "C:\DOCS\A.TXT" into "C:\DOCS\" and "A.TXT", and "C:A.TXT" into "C:" and "A.TXT". The
// result `last` is a view into `path`, so it must not outlive it. After a failure hostDirectory
// may hold a path walked only part of the way.
int DosView::DirectoryOf(std::string_view path, std::string& hostDirectory,
                         std::string_view& last) {
  const std::size_t separator = path.find_last_of("\\/");
  std::size_t split = separator == std::string_view::npos ? 0 : separator + 1;
  if (split == 0 && path.size() >= 2 && path[1] == ':') split = 2;
  const std::string_view directory = path.substr(0, split);
  last = path.substr(split);

  // The key is the directory part as written and may be relative (empty for "A.TXT"), so the memo
  // holds only while cwd_ stays the same.
  if (memoValid_ && directory == memoDos_) {
    hostDirectory = memoHost_;
    return kStatusOk;
  }

  std::string_view rest = directory;
  if (rest.size() >= 2 && rest[1] == ':') {
    if (Upper(rest[0]) != 'C') return kStatusNotFound;
    rest.remove_prefix(2);
  }
  if (!rest.empty() && IsSeparator(rest[0])) {
    hostDirectory.assign(1, '/');
  } else {
    // This also covers a drive without a separator: "C:DOCS\" starts from the working directory,
    // not from the root.
    hostDirectory = cwd_;
  }
  while (!rest.empty()) {
    std::size_t end = 0;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    const std::string_view component = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    // Doubled separators leave empty components, which count as one separator.
    if (component.empty()) continue;
    if (const int status = Descend(hostDirectory, component, true); status != kStatusOk) {
      return status;
    }
  }
  // Reached only when every component was found: a failed walk leaves the earlier memo as it was.
  memoDos_.assign(directory);
  memoHost_ = hostDirectory;
  memoValid_ = true;
  return kStatusOk;
}

int DosView::Resolve(std::string_view dosPath, std::string& hostPath) {
  std::string_view last;
  if (const int status = DirectoryOf(dosPath, hostPath, last); status != kStatusOk) return status;
  // A path that ends in a separator, or is only "C:", names the directory itself.
  if (last.empty()) return kStatusOk;
  return Descend(hostPath, last, false);
}

void DosView::GetCurrentDirectory(std::string& drive, std::string& directory) {
  drive = "C:";
  // Drops the leading "C:\", so "C:\DOCS" gives "DOCS" and the root gives an empty string.
  directory = DosPathOf(cwd_).substr(3);
}

std::string DosView::DosPathOf(const std::string& hostPath) {
  std::string dos = "C:";
  std::string host = "/";
  std::string_view rest = hostPath;
  if (rest.empty() || rest[0] != '/') {
    // A relative host path lies below the working directory.
    const std::string absolute = cwd_ + "/" + hostPath;
    // The second call takes the absolute branch, which relies on cwd_ being absolute.
    return DosPathOf(absolute);
  }
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('/'), rest.size());
    const std::string_view component = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      // Both forms step back together, so that the next lookup is made in the directory that `dos`
      // names: "C:\A\B" becomes "C:\A", and a bare "C:" stays.
      ToParent(host);
      const std::size_t backslash = dos.rfind('\\');
      if (backslash != std::string::npos) dos.resize(backslash);
      continue;
    }
    std::shared_ptr<Listing> listing = SharedListingOf(host);
    const Entry* entry = listing != nullptr ? LookupHost(listing, component) : nullptr;
    dos += '\\';
    if (entry != nullptr) {
      dos += listing->Dos(*entry);
    } else {
      // Not to be found (the directory cannot be read): the name as it is,
      // upper-cased when it is a DOS name.
      const std::string shortName =
          HasHighBytes(component) ? std::string() : dosnames::ShortDosName(component);
      dos += shortName.empty() ? component : std::string_view(shortName);
    }
    AppendComponent(host, component);
  }
  // Only the root leaves no component behind; it is spelled "C:\".
  if (dos.size() == 2) dos += '\\';
  return dos;
}

int DosView::DirectoryIdentity(std::string_view dosPath, DirIdentity& identity) {
  // The identity of a directory entry that a search has delivered is known
  // already: no second look at the disk.
  std::string hostDirectory;
  std::string_view last;
  if (DirectoryOf(dosPath, hostDirectory, last) != kStatusOk) return kStatusNotFound;
  if (!last.empty() && last != "." && last != "..") {
    // Only listings already held are asked here; finding none does not start a directory read.
    if (const auto it = listings_.find(hostDirectory); it != listings_.end()) {
      const Listing& listing = *it->second;
      const Entry* entry = listing.ByHost(last);
      if (entry == nullptr) entry = listing.Find(last);
      if (entry != nullptr && entry->known) {
        if (entry->gone || (entry->attributes & kAttrDirectory) == 0) return kStatusNotFound;
        const Listing::Info& info = listing.KnownInfo(listing.IndexOf(entry));
        identity.device = info.device;
        identity.inode = info.inode;
        return kStatusOk;
      }
    }
  }
  std::string host;
  if (Resolve(dosPath, host) != kStatusOk) return kStatusNotFound;
  // A directory that has been read tells its identity itself: the read
  // looked at the open directory.
  if (const auto it = listings_.find(host); it != listings_.end() && it->second->firstName == 2) {
    // With firstName at 2 the entries open with "." and "..", so entry 0 is the directory itself.
    const Entry& own = it->second->entries[0];
    if (own.known && !own.gone) {
      identity.device = it->second->KnownInfo(0).device;
      identity.inode = it->second->KnownInfo(0).inode;
      return kStatusOk;
    }
  }
  if (const auto it = parked_.find(host); it != parked_.end() && host != "/") {
    const Parked& parked = it->second;
    if (parked.dot.known && !parked.dot.gone) {
      identity.device = parked.dotInfo.device;
      identity.inode = parked.dotInfo.inode;
      return kStatusOk;
    }
  }
  struct stat info;
  // stat follows links, as Learn does first, so a link to a directory gives the identity of its
  // target by either way.
  if (::stat(host.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return kStatusNotFound;
  identity.device = static_cast<std::uint64_t>(info.st_dev);
  identity.inode = static_cast<std::uint64_t>(info.st_ino);
  return kStatusOk;
}

int DosView::FindHostEntry(std::string_view path, HostEntry& found) {
  std::string hostDirectory;
  std::string_view last;
  if (DirectoryOf(path, hostDirectory, last) != kStatusOk) return kStatusNotFound;
  if (last.empty() || last == "." || last == "..") return kStatusNotFound;
  std::shared_ptr<Listing> listing = SharedListingOf(hostDirectory);
  if (listing == nullptr) return kStatusNotFound;
  const Entry* entry = LookupHost(listing, last);
  if (entry == nullptr) return kStatusNotFound;
  const std::uint32_t i = listing->IndexOf(entry);
  Entry& learnt = listing->entries[i];
  // Without a directory descriptor (-1), Learn builds the full path from the listing's own host
  // directory, using scratch_ as its buffer.
  if (!learnt.known) listing->Learn(i, scratch_, -1, packedTime_);
  if (learnt.gone) return kStatusNotFound;
  found.directory = (learnt.attributes & kAttrDirectory) != 0;
  found.dosName.assign(listing->Dos(learnt));
  found.dosDirectory = DosPathOf(hostDirectory);
  // DosPathOf ends in a backslash only for the root, so "C:\DOCS" gets one here and "C:\" does not
  // get a second.
  if (found.dosDirectory.back() != '\\') found.dosDirectory += '\\';
  return kStatusOk;
}

// Goes to the host form and back, so aliases, case and relative parts come out in the one spelling
// the listings give. The last component need not exist. Every failure to resolve is reported as
// not found, a lack of descriptors included.
int DosView::DosForm(std::string_view path, std::string& dosPath) {
  std::string host;
  if (Resolve(path, host) != kStatusOk) return kStatusNotFound;
  dosPath = DosPathOf(host);
  return kStatusOk;
}

}  // namespace velor
