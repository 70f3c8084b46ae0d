#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "platform/dos_view_detail.h"

namespace velor {

using dosview::AppendComponent;
using dosview::kAttrArchive;
using dosview::kAttrDirectory;
using dosview::kAttrHidden;
using dosview::kAttrReadOnly;
using dosview::ToParent;
using dosview::WithoutTrailingDots;

namespace {

// The edges of what a packed DOS date and time can hold.
constexpr std::uint16_t kEarliestDate = (0 << 9) | (1 << 5) | 1;    // 1 January 1980
constexpr std::uint16_t kEarliestTime = 0;                          // 00:00:00
constexpr std::uint16_t kLatestDate = (127 << 9) | (12 << 5) | 31;  // 31 December 2107
constexpr std::uint16_t kLatestTime = (23 << 11) | (59 << 5) | 29;  // 23:59:58

// The modification time in local time, packed as DOS packs it and held at
// the edges of what the packed form can hold.
void PackModificationTime(std::time_t when, std::uint16_t& date, std::uint16_t& time) {
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) {
    date = when < 0 ? kEarliestDate : kLatestDate;
    time = when < 0 ? kEarliestTime : kLatestTime;
    return;
  }
  const long year = static_cast<long>(local.tm_year) + 1900;
  if (year < 1980) {
    date = kEarliestDate;
    time = kEarliestTime;
    return;
  }
  if (year > 2107) {
    date = kLatestDate;
    time = kLatestTime;
    return;
  }
  const int second = std::min(local.tm_sec, 59);  // a leap second counts as 59
  date =
      static_cast<std::uint16_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  time = static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (second / 2));
}

// The key of a regular file in Listing::learntFiles: its name and its file
// number (what stat told when it is cut away, what the directory read gives
// when it is read again; the same for a regular file), so that a file put
// in the place of another under the same name is not taken for it.
std::uint64_t LearntKey(std::string_view host, std::uint64_t inode) {
  std::uint64_t h = 1469598103934665603ull;
  for (const char c : host) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return (h ^ inode) * 0x9E3779B97F4A7C15ull;
}

}  // namespace

const DosView::Entry* DosView::Listing::Find(std::string_view component) const {
  if (const Entry* entry = FindAsGiven(component)) return entry;
  if (!HasHighBytes(component)) return nullptr;
  std::string other;
  if (Utf8ToCp437(component, other)) {
    if (const Entry* entry = FindAsGiven(other)) return entry;
  }
  other.clear();
  AppendCp437AsUtf8(other, component);
  return FindAsGiven(other);
}

const DosView::Entry* DosView::Listing::FindAsGiven(std::string_view component) const {
  if (const Entry* entry = ByHost(component)) return entry;
  const std::string_view bare = WithoutTrailingDots(component);
  if (const Entry* entry = ByDos(bare)) return entry;
  IndexFolded();
  if (const std::uint32_t i = byFolded.Find(HostOf(), component); i != kNoEntry) {
    return &entries[i];
  }
  if (bare.size() != component.size()) {
    if (const std::uint32_t i = byFolded.Find(HostOf(), bare); i != kNoEntry) return &entries[i];
  }
  return nullptr;
}

DosView::Listing::Info& DosView::Listing::InfoAt(std::size_t i) {
  if (i == 0 && firstName == 2) return own;
  const std::size_t block = i / kInfoBlock;
  if (infos.size() <= block) infos.resize(block + 1);
  if (infos[block] == nullptr) {
    infos[block] =
        std::make_unique<Info[]>(std::min(kInfoBlock, entries.size() - block * kInfoBlock));
  }
  return infos[block][i % kInfoBlock];
}

void DosView::Listing::Learn(std::size_t i, std::string& path, int directoryFd,
                             PackedTime& packed) {
  Entry& entry = entries[i];
  const std::string_view host = Host(entry);
  entry.known = true;
  struct stat info;
  // stat follows links; lstat still finds a link that leads nowhere.
  bool found;
  if (directoryFd >= 0 && host != "..") {
    // The names are not ended by a zero byte: the name goes through `path`.
    path.assign(host);
    found = ::fstatat(directoryFd, path.c_str(), &info, 0) == 0 ||
            ::fstatat(directoryFd, path.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
  } else {
    // ".." is the parent of the path, as the view walks it, not the
    // parent of wherever a link on the way led.
    path = hostDirectory;
    if (host == "..") {
      ToParent(path);
    } else if (host != ".") {
      AppendComponent(path, host);
    }
    found = ::stat(path.c_str(), &info) == 0 || ::lstat(path.c_str(), &info) == 0;
  }
  if (!found) {
    entry.gone = true;
    return;
  }
  Fill(entry, InfoAt(i), host, info, packed);
}

void DosView::Listing::Fill(Entry& entry, Info& info, std::string_view host,
                            const struct stat& told, PackedTime& packed) {
  entry.known = true;
  // Devices, FIFOs and sockets are no documents and no directories: the
  // search passes them over.
  if (S_ISCHR(told.st_mode) || S_ISBLK(told.st_mode) || S_ISFIFO(told.st_mode) ||
      S_ISSOCK(told.st_mode)) {
    entry.gone = true;
    return;
  }
  const bool directory = S_ISDIR(told.st_mode);
  info.device = static_cast<std::uint64_t>(told.st_dev);
  info.inode = static_cast<std::uint64_t>(told.st_ino);
  std::uint8_t attributes = directory ? kAttrDirectory : kAttrArchive;
  if (!directory && (told.st_mode & S_IWUSR) == 0) attributes |= kAttrReadOnly;
  if (host[0] == '.' && host != "." && host != "..") attributes |= kAttrHidden;
  entry.attributes = attributes;
  info.size = directory ? 0
                        : static_cast<std::uint32_t>(std::min<std::uint64_t>(
                              static_cast<std::uint64_t>(told.st_size), 0xFFFFFFFFu));
  const auto when = static_cast<std::int64_t>(told.st_mtime);
  if (!packed.valid || packed.when != when) {
    PackModificationTime(told.st_mtime, packed.date, packed.time);
    packed.when = when;
    packed.valid = true;
  }
  info.date = packed.date;
  info.time = packed.time;
}

void DosView::Listing::Index() {
  // Host names differ within a directory, and so do the DOS names (made
  // upper case as DOS makes them): the order they are added in does not
  // matter.
  byDos.Reset(entries.size() - firstName);
  for (std::size_t i = firstName; i < entries.size(); ++i) {
    byDos.Add(DosOf(), static_cast<std::uint32_t>(i));
  }
  IndexHosts();
  foldedBuilt = false;
}

void DosView::Listing::IndexHosts() {
  const auto count =
      static_cast<std::size_t>(std::count_if(entries.begin() + firstName, entries.end(),
                                             [](const Entry& entry) { return !entry.dosIsHost; }));
  byHost.Reset(count);
  for (std::size_t i = firstName; i < entries.size(); ++i) {
    if (!entries[i].dosIsHost) byHost.Add(HostOf(), static_cast<std::uint32_t>(i));
  }
}

void DosView::Listing::IndexFolded() const {
  if (foldedBuilt) return;
  foldedBuilt = true;
  // byFolded is filled in sorted host-name order, so that the first of
  // several names that differ only in case is the one kept.
  std::vector<std::uint32_t> hostOrder;
  hostOrder.reserve(entries.size() - firstName);
  for (std::size_t i = firstName; i < entries.size(); ++i) {
    hostOrder.push_back(static_cast<std::uint32_t>(i));
  }
  std::sort(hostOrder.begin(), hostOrder.end(),
            [&](std::uint32_t a, std::uint32_t b) { return Host(a) < Host(b); });
  byFolded.Reset(hostOrder.size());
  for (const std::uint32_t i : hostOrder) byFolded.Add(HostOf(), i);
}

const DosView::Listing::LearntFile* DosView::Listing::Relearn(std::string_view host,
                                                              std::uint64_t inode) const {
  if (learntFiles.empty()) return nullptr;
  const std::uint64_t key = LearntKey(host, inode);
  const auto it = std::lower_bound(
      learntFiles.begin(), learntFiles.end(), key,
      [](const LearntFile& file, std::uint64_t wanted) { return file.key < wanted; });
  if (it == learntFiles.end() || it->key != key) return nullptr;
  return &*it;
}

std::shared_ptr<DosView::Listing> DosView::Listing::Directories(std::size_t& room,
                                                                std::size_t* namesRoom) const {
  auto cut = std::make_shared<Listing>();
  cut->hostDirectory = hostDirectory;
  cut->whole = false;
  cut->firstName = firstName;
  // What stat told, where it was asked, else what the directory read told.
  const auto directory = [](const Entry& entry) {
    return entry.known ? !entry.gone && (entry.attributes & kAttrDirectory) != 0
                       : entry.maybeDirectory;
  };
  // A regular file whose state learntFiles can hold: an archive bit, and a
  // hidden bit that follows from its name, but no other.
  const auto relearnable = [](const Entry& entry) {
    return entry.known && !entry.gone && !entry.maybeDirectory &&
           (entry.attributes & ~kAttrHidden) == kAttrArchive;
  };
  // Every listing is kept in its cut form for the rest of the run: room
  // for exactly its entries.
  cut->entries.reserve(firstName + static_cast<std::size_t>(std::count_if(
                                       entries.begin() + static_cast<std::ptrdiff_t>(firstName),
                                       entries.end(), directory)));
  std::vector<std::uint32_t> from;  // the index each entry of the cut had here
  from.reserve(cut->entries.capacity());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& entry = entries[i];
    if (i < firstName || directory(entry)) {
      cut->entries.push_back(entry);
      from.push_back(static_cast<std::uint32_t>(i));
    } else if (room > 0 && relearnable(entry)) {
      const Info& info = KnownInfo(i);
      cut->learntFiles.push_back(
          {LearntKey(Host(entry), info.inode), info.size, info.date, info.time});
      --room;
    }
  }
  // The names are kept whole or not at all: a listing made from them must
  // hold every name a read would give. The cut listing shares them; without
  // them it holds the names of its own entries only.
  if (namesRoom != nullptr && !fromKeptNames && names->size() <= *namesRoom) {
    cut->names = names;
    cut->namesKept = true;
    cut->namesRoom = namesRoom;
    cut->namesHeld = names->size();
    *namesRoom -= names->size();
  } else {
    std::string text{dosview::kDotsRecord};
    for (std::size_t i = firstName; i < cut->entries.size(); ++i) {
      Entry& entry = cut->entries[i];
      const std::string_view host = Host(entry);
      const auto flags =
          static_cast<std::uint8_t>((entry.maybeDirectory ? dosview::kNameMaybeDirectory : 0) |
                                    (entry.listedDirectory ? dosview::kNameDirectory : 0));
      entry.hostAt = dosview::AppendName(text, host, flags);
    }
    cut->names = std::make_shared<const std::string>(std::move(text));
  }
  // The DOS names of other spellings than their host names, for the
  // entries kept.
  for (Entry& entry : cut->entries) {
    if (entry.dosIsHost) continue;
    const std::string_view dos = Dos(entry);
    entry.dosAt = static_cast<std::uint32_t>(cut->dosNames.size());
    cut->dosNames.append(dos);
  }
  // ".." is looked at again when it is delivered again (from the listing
  // of the parent, where it is there): no Info is made for it.
  if (firstName == 2) {
    cut->entries[1].known = false;
    cut->entries[1].gone = false;
  }
  for (std::size_t i = 0; i < cut->entries.size(); ++i) {
    if (cut->entries[i].known) cut->InfoAt(i) = KnownInfo(from[i]);
  }
  std::sort(cut->learntFiles.begin(), cut->learntFiles.end(),
            [](const LearntFile& a, const LearntFile& b) { return a.key < b.key; });
  cut->Index();
  return cut;
}

}  // namespace velor
