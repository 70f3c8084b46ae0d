#include "platform/dos_view.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <numeric>
#include <utility>
#include <vector>

#include "base/char_sets.h"
#include "platform/dos_names.h"

namespace velor {

namespace {

constexpr std::uint8_t kAttrReadOnly = 0x01;
constexpr std::uint8_t kAttrHidden = 0x02;
constexpr std::uint8_t kAttrDirectory = 0x10;
constexpr std::uint8_t kAttrArchive = 0x20;

// The edges of what a packed DOS date and time can hold.
constexpr std::uint16_t kEarliestDate = (0 << 9) | (1 << 5) | 1;    // 1 January 1980
constexpr std::uint16_t kEarliestTime = 0;                          // 00:00:00
constexpr std::uint16_t kLatestDate = (127 << 9) | (12 << 5) | 31;  // 31 December 2107
constexpr std::uint16_t kLatestTime = (23 << 11) | (59 << 5) | 29;  // 23:59:58

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c; }

std::string_view WithoutTrailingDots(std::string_view name) {
  while (!name.empty() && name.back() == '.') name.remove_suffix(1);
  return name;
}

// Hashing and comparison of DOS names as DOS compares them: upper-cased as
// DOS upper-cases code page 437.
struct DosFoldHash {
  std::size_t operator()(std::string_view text) const {
    std::size_t h = 1469598103934665603ull;
    for (const char c : text) {
      h ^= static_cast<unsigned char>(DosUpper(c));
      h *= 1099511628211ull;
    }
    return h;
  }
};
struct DosFoldEqual {
  bool operator()(std::string_view a, std::string_view b) const {
    return dosnames::SameDosName(a, b);
  }
};

// Case-insensitive (ASCII letters) hashing and comparison of host names.
struct FoldHash {
  std::size_t operator()(std::string_view text) const {
    std::size_t h = 1469598103934665603ull;
    for (const char c : text) {
      h ^= static_cast<unsigned char>(Upper(c));
      h *= 1099511628211ull;
    }
    return h;
  }
};
struct FoldEqual {
  bool operator()(std::string_view a, std::string_view b) const {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (Upper(a[i]) != Upper(b[i])) return false;
    }
    return true;
  }
};

// An open-addressing table from a name to an index into a listing's
// entries: one allocation per listing instead of one node per entry. The
// keys view the entries' own names. The first index added under a key
// keeps it.
template <typename Hash, typename Equal>
class NameIndex {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  // Empties the table and makes room for `count` keys.
  void Reset(std::size_t count) {
    std::size_t capacity = 8;
    while (capacity < count * 2) capacity *= 2;
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
  }
  void Add(std::string_view key, std::uint32_t index) {
    const std::size_t hash = Hash{}(key);
    const auto tag = static_cast<std::uint32_t>(static_cast<std::uint64_t>(hash) >> 32);
    for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
      Slot& slot = slots_[at];
      if (slot.index == kNone) {
        slot = Slot{key, index, tag};
        return;
      }
      if (slot.tag == tag && Equal{}(slot.key, key)) return;
    }
  }
  // The index added under `key`, or kNone.
  std::uint32_t Find(std::string_view key) const {
    if (slots_.empty()) return kNone;
    const std::size_t hash = Hash{}(key);
    const auto tag = static_cast<std::uint32_t>(static_cast<std::uint64_t>(hash) >> 32);
    for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
      const Slot& slot = slots_[at];
      if (slot.index == kNone) return kNone;
      if (slot.tag == tag && Equal{}(slot.key, key)) return slot.index;
    }
  }

 private:
  struct Slot {
    std::string_view key;
    std::uint32_t index = kNone;
    std::uint32_t tag = 0;  // the upper half of the key's hash
  };
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
};

// Exact hashing of host names, which may be long: the library's hash takes
// them eight bytes at a time.
struct ExactHash {
  std::size_t operator()(std::string_view text) const {
    return std::hash<std::string_view>{}(text);
  }
};
struct ExactEqual {
  bool operator()(std::string_view a, std::string_view b) const { return a == b; }
};

void AppendComponent(std::string& hostPath, std::string_view name) {
  if (hostPath.empty() || hostPath.back() != '/') hostPath += '/';
  hostPath += name;
}

void ToParent(std::string& hostPath) {
  const std::size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos || slash == 0) {
    hostPath.assign(1, '/');
  } else {
    hostPath.resize(slash);
  }
}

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

// The status of a directory that cannot be opened: missing, or there but
// not to be read (no permission, a host path too long, a link loop...).
int DirectoryStatus(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return kStatusNotFound;
    case EMFILE:
    case ENFILE:
      return kStatusTooManyFiles;
    default:
      return kStatusAccessDenied;
  }
}

// The host's pseudo file systems: their files are kernel state, not
// documents, and reading some of them blocks or changes that state.
bool IsPseudoFileSystemType(unsigned long type) {
  static constexpr unsigned long kTypes[] = {
      0x9FA0,      // proc
      0x62656572,  // sysfs
      0x1CD1,      // devpts
      0x64626720,  // debugfs
      0x74726163,  // tracefs
      0x73636673,  // securityfs
      0x27E0EB,    // cgroup
      0x63677270,  // cgroup2
      0x6165676C,  // pstore
      0xCAFE4A11,  // bpf
      0x62656570,  // configfs
      0x65735543,  // fusectl
      0x19800202,  // mqueue
      0x42494E4D,  // binfmt_misc
      0xDE5E81E4,  // efivarfs
      0xF97CFF8C,  // selinuxfs
      0x0187,      // autofs
      0x6E736673,  // nsfs
  };
  return std::find(std::begin(kTypes), std::end(kTypes), type) != std::end(kTypes);
}

// The devices of the mounted devtmpfs file systems (the host's /dev), read
// once from the mount table: devtmpfs reports the type of an ordinary
// tmpfs, so only the table tells them apart.
const std::vector<dev_t>& DeviceFileSystems() {
  static const std::vector<dev_t> devices = [] {
    std::vector<dev_t> found;
    std::FILE* table = std::fopen("/proc/self/mountinfo", "re");
    if (table == nullptr) return found;
    char line[4096];
    while (std::fgets(line, sizeof line, table) != nullptr) {
      // "id parent major:minor root mount options ... - type source ..."
      unsigned major = 0;
      unsigned minor = 0;
      if (std::sscanf(line, "%*u %*u %u:%u", &major, &minor) != 2) continue;
      const char* dash = std::strstr(line, " - ");
      if (dash != nullptr && std::strncmp(dash + 3, "devtmpfs ", 9) == 0) {
        found.push_back(makedev(major, minor));
      }
    }
    std::fclose(table);
    return found;
  }();
  return devices;
}

// True when the open directory `fd`, on the file system `device`, lies on
// a pseudo file system.
bool OnPseudoFileSystem(int fd, dev_t device) {
  struct statfs info;
  if (::fstatfs(fd, &info) != 0) return false;
  const auto type = static_cast<unsigned long>(info.f_type);
  if (IsPseudoFileSystemType(type)) return true;
  if (type != 0x01021994) return false;  // tmpfs, or devtmpfs
  const std::vector<dev_t>& devices = DeviceFileSystems();
  return std::find(devices.begin(), devices.end(), device) != devices.end();
}

// Reads the names of the open directory `fd` into `names`, devices, FIFOs
// and sockets left out (as soon as the directory tells what they are). A
// failure part-way ends the names, as the end of the directory would.
template <typename Names>
void ReadNames(int fd, Names& names) {
  alignas(8) char buffer[32 * 1024];
  for (;;) {
    const ssize_t got = ::getdents64(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    for (ssize_t at = 0; at < got;) {
      const auto* item = reinterpret_cast<const struct dirent64*>(buffer + at);
      at += item->d_reclen;
      const std::string_view name = item->d_name;
      if (name == "." || name == "..") continue;
      if (item->d_type == DT_CHR || item->d_type == DT_BLK || item->d_type == DT_FIFO ||
          item->d_type == DT_SOCK) {
        continue;
      }
      const bool maybeDirectory =
          item->d_type == DT_DIR || item->d_type == DT_LNK || item->d_type == DT_UNKNOWN;
      names.push_back({std::string(name), maybeDirectory, static_cast<std::uint64_t>(item->d_ino)});
    }
  }
}

}  // namespace

// One entry of a listing. What stat tells is learnt when the entry is first
// delivered by a search, not when the directory is read, so that resolving
// a path through a large directory costs no stat per entry.
struct DosView::Entry {
  std::string host;  // host name; "." and ".." for the two directory entries
  // What the listing orders the entry by when its DOS name is an alias
  // (dosnames::OrderName of the host name); empty when it is its own.
  std::string order;
  char dos[13] = {};
  std::uint8_t dosLength = 0;
  bool known = false;
  bool gone = false;  // it vanished after the directory was read, or is no file or directory
  // What the directory read tells before any stat: false only for an entry
  // known to be no directory (nor a link that may lead to one).
  bool maybeDirectory = true;
  std::uint8_t attributes = 0;
  std::uint16_t date = 0;
  std::uint16_t time = 0;
  std::uint32_t size = 0;
  std::uint64_t device = 0;  // the host identity, for directories
  std::uint64_t inode = 0;
  std::uint64_t listedInode = 0;  // the file number the directory read gave

  std::string_view Dos() const { return std::string_view(dos, dosLength); }
  void SetDos(std::string_view name) {
    dosLength = static_cast<std::uint8_t>(std::min<std::size_t>(name.size(), 12));
    std::memcpy(dos, name.data(), dosLength);
    dos[dosLength] = '\0';
  }
  // A regular file as the listing shows it: by its look when it was looked
  // at, else by what the directory read told.
  bool ListedRegular() const {
    if (!known) return !maybeDirectory;
    return !gone && (attributes & kAttrDirectory) == 0;
  }
};

struct DosView::Listing {
  std::string hostDirectory;
  // "." and ".." first (not at the root), then by DOS name, aliased
  // entries by their host names (Entry::order).
  std::vector<Entry> entries;
  std::size_t firstName = 0;  // index of the first entry after "." and ".."
  // False once the listing is cut down to the entries that may be
  // directories.
  bool whole = true;
  // Indices into `entries`; the keys view the entries' own names.
  NameIndex<ExactHash, ExactEqual> byHost;
  NameIndex<DosFoldHash, DosFoldEqual> byDos;
  // Built on the first lookup that needs it: a name that is neither a host
  // name nor a DOS name of the directory is rare.
  mutable NameIndex<FoldHash, FoldEqual> byFolded;
  mutable bool foldedBuilt = false;

  // The entry a path component names: the host name exactly, else the DOS
  // name, else the first host name in sorted order that differs only in
  // case; a trailing dot means "no extension". A component in code page 437
  // is also taken in its UTF-8 spelling, and a UTF-8 component in its code
  // page 437 spelling. Null when there is none.
  const Entry* Find(std::string_view component) const;
  // As Find, for the spelling given only.
  const Entry* FindAsGiven(std::string_view component) const;
  // Fills in what stat tells about `entry`; `path` is a reused buffer.
  // `directoryFd`, when not -1, is this listing's directory open: a name in
  // it is looked at relative to it, without walking the whole path again.
  // `packed` remembers the last time packed.
  void Learn(Entry& entry, std::string& path, int directoryFd, PackedTime& packed);
  // Fills in `entry` from what stat told about it.
  static void Fill(Entry& entry, const struct stat& info, PackedTime& packed);
  // Builds the maps over `entries`, which stay where they are from now on.
  void Index();
  // Builds byFolded, where it is not built yet.
  void IndexFolded() const;
  // The entry of that host name, or null.
  const Entry* ByHost(std::string_view host) const {
    const std::uint32_t i = byHost.Find(host);
    return i == kNoEntry ? nullptr : &entries[i];
  }
  static constexpr std::uint32_t kNoEntry = NameIndex<ExactHash, ExactEqual>::kNone;
  // The listing cut down to "." and ".." and the entries that may be
  // directories, in the same order and with the same names. What stat told
  // about up to `room` of its regular files is kept beside it (`room`
  // shrinks by as many).
  std::shared_ptr<Listing> Directories(std::size_t& room) const;

  // A regular file cut away after stat had been asked about it: when the
  // directory is read again later in the run and the same name still
  // names the same file, what stat told is taken again instead of asking
  // once more. Sorted by key.
  struct LearntFile {
    std::uint64_t key;
    std::uint32_t size;
    std::uint16_t date;
    std::uint16_t time;
  };
  std::vector<LearntFile> learntFiles;
  // Fills in `entry`, a regular file by the directory read, from
  // `learntFiles` where it is there; false when it is not.
  bool Relearn(Entry& entry) const;
};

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
  if (const std::uint32_t i = byDos.Find(bare); i != kNoEntry) return &entries[i];
  IndexFolded();
  if (const std::uint32_t i = byFolded.Find(component); i != kNoEntry) return &entries[i];
  if (bare.size() != component.size()) {
    if (const std::uint32_t i = byFolded.Find(bare); i != kNoEntry) return &entries[i];
  }
  return nullptr;
}

void DosView::Listing::Learn(Entry& entry, std::string& path, int directoryFd, PackedTime& packed) {
  entry.known = true;
  struct stat info;
  // stat follows links; lstat still finds a link that leads nowhere.
  bool found;
  if (directoryFd >= 0 && entry.host != "..") {
    const char* name = entry.host == "." ? "." : entry.host.c_str();
    found = ::fstatat(directoryFd, name, &info, 0) == 0 ||
            ::fstatat(directoryFd, name, &info, AT_SYMLINK_NOFOLLOW) == 0;
  } else {
    // ".." is the parent of the path, as the view walks it, not the
    // parent of wherever a link on the way led.
    path = hostDirectory;
    if (entry.host == "..") {
      ToParent(path);
    } else if (entry.host != ".") {
      AppendComponent(path, entry.host);
    }
    found = ::stat(path.c_str(), &info) == 0 || ::lstat(path.c_str(), &info) == 0;
  }
  if (!found) {
    entry.gone = true;
    return;
  }
  Fill(entry, info, packed);
}

void DosView::Listing::Fill(Entry& entry, const struct stat& info, PackedTime& packed) {
  entry.known = true;
  // Devices, FIFOs and sockets are no documents and no directories: the
  // search passes them over.
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) || S_ISFIFO(info.st_mode) ||
      S_ISSOCK(info.st_mode)) {
    entry.gone = true;
    return;
  }
  const bool directory = S_ISDIR(info.st_mode);
  entry.device = static_cast<std::uint64_t>(info.st_dev);
  entry.inode = static_cast<std::uint64_t>(info.st_ino);
  std::uint8_t attributes = directory ? kAttrDirectory : kAttrArchive;
  if (!directory && (info.st_mode & S_IWUSR) == 0) attributes |= kAttrReadOnly;
  if (entry.host[0] == '.' && entry.host != "." && entry.host != "..") attributes |= kAttrHidden;
  entry.attributes = attributes;
  entry.size = directory ? 0
                         : static_cast<std::uint32_t>(std::min<std::uint64_t>(
                               static_cast<std::uint64_t>(info.st_size), 0xFFFFFFFFu));
  const auto when = static_cast<std::int64_t>(info.st_mtime);
  if (!packed.valid || packed.when != when) {
    PackModificationTime(info.st_mtime, packed.date, packed.time);
    packed.when = when;
    packed.valid = true;
  }
  entry.date = packed.date;
  entry.time = packed.time;
}

DosView::DosView(std::string hostWorkingDirectory) : cwd_(std::move(hostWorkingDirectory)) {
  if (cwd_.empty() || cwd_[0] != '/') cwd_.insert(cwd_.begin(), '/');
  while (cwd_.size() > 1 && cwd_.back() == '/') cwd_.pop_back();
}

DosView::~DosView() { CloseSearchDirectory(); }

void DosView::CloseSearchDirectory() {
  if (searchFd_ >= 0) ::close(searchFd_);
  searchFd_ = -1;
}

int DosView::SearchDirectoryOf(const std::string& hostPath, std::size_t& nameOffset) const {
  if (searchFd_ < 0 || search_ == nullptr) return -1;
  const std::string& directory = search_->hostDirectory;
  const std::size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos || slash + 1 == hostPath.size()) return -1;
  // The root directory is "/", every other one has no final "/".
  const std::size_t length = slash == 0 ? 1 : slash;
  if (length != directory.size() || hostPath.compare(0, length, directory) != 0) return -1;
  nameOffset = slash + 1;
  return searchFd_;
}

int DosView::DeliveredFile(std::string_view dosPath, std::string_view& hostDirectory,
                           std::string_view& hostName) const {
  if (search_ == nullptr || !searchWild_ || searchFd_ < 0 || searchDelivered_ >= searchEnd_) {
    return -1;
  }
  // The directory must still resolve as it did when the search began.
  if (!memoValid_ || memoDos_ != searchDos_ || memoHost_ != search_->hostDirectory) return -1;
  if (dosPath.size() <= searchDos_.size() ||
      dosPath.compare(0, searchDos_.size(), searchDos_) != 0) {
    return -1;
  }
  const Entry& entry = search_->entries[searchDelivered_];
  const std::string_view name = dosPath.substr(searchDos_.size());
  const std::string_view dos = entry.Dos();
  // A name without an extension may be given with its dot.
  const bool named =
      name == dos || (name.size() == dos.size() + 1 && name.back() == '.' &&
                      name.substr(0, dos.size()) == dos && dos.find('.') == std::string_view::npos);
  if (!named) return -1;
  // An entry whose host name is the name given is what it names.
  if (const Entry* byHost = search_->ByHost(name); byHost != nullptr && byHost != &entry) return -1;
  if (!entry.ListedRegular()) return -1;
  hostDirectory = search_->hostDirectory;
  hostName = entry.host;
  return searchFd_;
}

void DosView::Listing::Index() {
  // Host names differ within a directory, and so do the DOS names (made
  // upper case as DOS makes them): the order they are added in does not
  // matter.
  const auto count = entries.size() - firstName;
  byHost.Reset(count);
  byDos.Reset(count);
  for (std::size_t i = firstName; i < entries.size(); ++i) {
    byHost.Add(entries[i].host, static_cast<std::uint32_t>(i));
    byDos.Add(entries[i].Dos(), static_cast<std::uint32_t>(i));
  }
  foldedBuilt = false;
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
            [&](std::uint32_t a, std::uint32_t b) { return entries[a].host < entries[b].host; });
  byFolded.Reset(hostOrder.size());
  for (const std::uint32_t i : hostOrder) byFolded.Add(entries[i].host, i);
}

namespace {

// The key of a regular file in Listing::learntFiles: its name and the file
// number the directory gives it, so that a file put in the place of
// another under the same name is not taken for it.
std::uint64_t LearntKey(std::string_view host, std::uint64_t listedInode) {
  std::uint64_t h = 1469598103934665603ull;
  for (const char c : host) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return (h ^ listedInode) * 0x9E3779B97F4A7C15ull;
}

}  // namespace

bool DosView::Listing::Relearn(Entry& entry) const {
  const std::uint64_t key = LearntKey(entry.host, entry.listedInode);
  const auto it = std::lower_bound(
      learntFiles.begin(), learntFiles.end(), key,
      [](const LearntFile& file, std::uint64_t wanted) { return file.key < wanted; });
  if (it == learntFiles.end() || it->key != key) return false;
  entry.known = true;
  entry.attributes = kAttrArchive;
  if (entry.host[0] == '.') entry.attributes |= kAttrHidden;
  entry.size = it->size;
  entry.date = it->date;
  entry.time = it->time;
  entry.inode = entry.listedInode;
  return true;
}

std::shared_ptr<DosView::Listing> DosView::Listing::Directories(std::size_t& room) const {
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
  cut->entries.assign(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(firstName));
  for (std::size_t i = firstName; i < entries.size(); ++i) {
    const Entry& entry = entries[i];
    if (directory(entry)) {
      cut->entries.push_back(entry);
    } else if (room > 0 && relearnable(entry)) {
      cut->learntFiles.push_back(
          {LearntKey(entry.host, entry.listedInode), entry.size, entry.date, entry.time});
      --room;
    }
  }
  std::sort(cut->learntFiles.begin(), cut->learntFiles.end(),
            [](const LearntFile& a, const LearntFile& b) { return a.key < b.key; });
  cut->Index();
  return cut;
}

std::shared_ptr<DosView::Listing> DosView::ReadListing(const std::string& hostDirectory,
                                                       const Listing* previous, int& status,
                                                       int* keptFd) {
  status = kStatusOk;
  const int fd = ::open(hostDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    status = DirectoryStatus(errno);
    return nullptr;
  }
  // A directory that may be listed but not searched shows names whose files
  // cannot be reached: it cannot be read either.
  struct stat own;
  if (::faccessat(fd, ".", X_OK, AT_EACCESS) != 0 || ::fstat(fd, &own) != 0) {
    status = DirectoryStatus(errno);
    ::close(fd);
    return nullptr;
  }
  // Every directory of a file system is on the same kind of file system:
  // one look at the file system of each device is enough.
  const auto device = static_cast<std::uint64_t>(own.st_dev);
  bool pseudo = false;
  if (std::find(ordinaryDevices_.begin(), ordinaryDevices_.end(), device) ==
      ordinaryDevices_.end()) {
    pseudo = OnPseudoFileSystem(fd, own.st_dev);
    if (!pseudo) ordinaryDevices_.push_back(device);
  }
  struct Name {
    std::string host;
    bool maybeDirectory;
    std::uint64_t inode;
  };
  std::vector<Name> names;
  // A pseudo file system is shown as an empty directory.
  if (!pseudo) ReadNames(fd, names);
  if (keptFd != nullptr) {
    *keptFd = fd;
  } else {
    ::close(fd);
  }
  // Names are given out in sorted host-name order, so that the same
  // directory contents give the same names in every run. The order is
  // found through indices: the names themselves move once each.
  std::vector<std::uint32_t> order(names.size());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(),
            [&](std::uint32_t a, std::uint32_t b) { return names[a].host < names[b].host; });

  auto listing = std::make_shared<Listing>();
  listing->hostDirectory = hostDirectory;
  std::vector<Entry> named(names.size());
  // The DOS names given out so far; the keys view the entries' names.
  NameIndex<ExactHash, ExactEqual> taken;
  taken.Reset(names.size());
  // The host names, by which a path component finds its entry before any
  // DOS name: a DOS name that is another entry's host name exactly (also
  // with the dot a name without extension is opened by) would lead there:
  // one entry would be listed twice and the other not at all.
  NameIndex<ExactHash, ExactEqual> hosts;
  hosts.Reset(names.size());
  std::vector<bool> needsAlias(names.size(), true);
  for (std::size_t i = 0; i < names.size(); ++i) {
    Name& name = names[order[i]];
    named[i].host = std::move(name.host);
    named[i].maybeDirectory = name.maybeDirectory;
    named[i].listedInode = name.inode;
    if (previous != nullptr && !previous->learntFiles.empty() && !named[i].maybeDirectory) {
      previous->Relearn(named[i]);
    }
  }
  for (std::size_t i = 0; i < named.size(); ++i) {
    hosts.Add(named[i].host, static_cast<std::uint32_t>(i));
  }
  std::string dotted;
  const auto available = [&](std::size_t i, std::string_view dos) {
    if (taken.Find(dos) != Listing::kNoEntry) return false;
    const std::uint32_t owner = hosts.Find(dos);
    if (owner != Listing::kNoEntry && owner != i) return false;
    if (dos.find('.') == std::string_view::npos) {
      dotted.assign(dos);
      dotted += '.';
      const std::uint32_t dottedOwner = hosts.Find(dotted);
      if (dottedOwner != Listing::kNoEntry && dottedOwner != i) return false;
    }
    return true;
  };
  // Entries of an earlier read keep their names, taken before any other:
  // with the same contents they are the names this read would give, and
  // when the directory changed a path handed out still leads to the same
  // entry.
  if (previous != nullptr) {
    for (std::size_t i = 0; i < named.size(); ++i) {
      const Entry* earlier = previous->ByHost(named[i].host);
      if (earlier == nullptr) continue;
      const std::string_view dos = earlier->Dos();
      if (!available(i, dos)) continue;
      named[i].SetDos(dos);
      named[i].order = earlier->order;
      taken.Add(named[i].Dos(), 0);
      needsAlias[i] = false;
    }
  }
  // 8.3 names first (in code page 437 where a UTF-8 name can be spelled in
  // it): the first host name in sorted order that folds to a DOS name owns
  // it.
  for (std::size_t i = 0; i < named.size(); ++i) {
    if (!needsAlias[i]) continue;
    const std::string dos = dosnames::ShortDosName(named[i].host);
    if (dos.empty() || !available(i, dos)) continue;
    named[i].SetDos(dos);
    taken.Add(named[i].Dos(), 0);
    needsAlias[i] = false;
  }
  // Every other name gets an alias made from its own host name alone, so
  // that adding or removing other entries never moves it. Only when two
  // names give the same alias (or an alias is a real name) does the later
  // one in sorted order try again with the next attempt number.
  for (std::size_t i = 0; i < named.size(); ++i) {
    if (!needsAlias[i]) continue;
    for (std::uint32_t attempt = 0;; ++attempt) {
      const std::string alias = dosnames::DosAlias(named[i].host, attempt);
      if (!available(i, alias)) continue;
      named[i].SetDos(alias);
      named[i].order = dosnames::OrderName(named[i].host);
      taken.Add(named[i].Dos(), 0);
      break;
    }
  }
  taken.Reset(0);  // it views entries that are about to move
  hosts.Reset(0);
  // Entries with DOS names of their own are ordered by them, aliased ones
  // by their host names as the user reads them (upper-cased, as DOS names
  // are), so that "Letter 01" to "Letter 12" come in their order and long
  // names fall among the 8.3 names where the user looks for them. Two
  // entries ordered by the same name go in host-name order.
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    const Entry& x = named[a];
    const Entry& y = named[b];
    const int by = dosnames::CompareBlankPadded(x.order.empty() ? x.Dos() : x.order,
                                                y.order.empty() ? y.Dos() : y.order);
    return by != 0 ? by < 0 : x.host < y.host;
  });

  const bool root = hostDirectory == "/";
  listing->entries.reserve(named.size() + 2);
  if (!root) {
    listing->entries.emplace_back();
    listing->entries.back().host = ".";
    listing->entries.back().SetDos(".");
    // What "." is, the directory itself has just told.
    Listing::Fill(listing->entries.back(), own, packedTime_);
    listing->entries.emplace_back();
    listing->entries.back().host = "..";
    listing->entries.back().SetDos("..");
  }
  listing->firstName = listing->entries.size();
  for (const std::uint32_t i : order) listing->entries.push_back(std::move(named[i]));

  listing->Index();
  return listing;
}

std::shared_ptr<DosView::Listing> DosView::SharedListingOf(const std::string& hostDirectory,
                                                           int* keptFd) {
  if (const auto it = listings_.find(hostDirectory); it != listings_.end()) return it->second;
  std::shared_ptr<Listing> listing = ReadListing(hostDirectory, nullptr, readStatus_, keptFd);
  if (listing == nullptr) return nullptr;
  listings_.emplace(hostDirectory, listing);
  whole_.push_back(hostDirectory);
  return listing;
}

std::shared_ptr<DosView::Listing> DosView::Refill(const std::shared_ptr<Listing>& listing,
                                                  int* keptFd) {
  std::shared_ptr<Listing> fresh =
      ReadListing(listing->hostDirectory, listing.get(), readStatus_, keptFd);
  if (fresh == nullptr) return nullptr;
  listings_[fresh->hostDirectory] = fresh;
  whole_.push_back(fresh->hostDirectory);
  return fresh;
}

const DosView::Entry* DosView::Lookup(std::shared_ptr<Listing>& listing,
                                      std::string_view component) {
  if (!listing->whole) {
    // An exact host name comes first in every lookup. A DOS name without
    // lower-case letters is as certain: a file whose host name were exactly
    // that name would own that DOS name itself.
    if (const Entry* entry = listing->ByHost(component)) return entry;
    const bool plain =
        std::none_of(component.begin(), component.end(), [](char c) { return DosUpper(c) != c; });
    if (plain) {
      if (const std::uint32_t i = listing->byDos.Find(component); i != Listing::kNoEntry) {
        return &listing->entries[i];
      }
    }
    listing = Refill(listing);
    if (listing == nullptr) return nullptr;
  }
  return listing->Find(component);
}

const DosView::Entry* DosView::LookupHost(std::shared_ptr<Listing>& listing,
                                          std::string_view host) {
  for (;;) {
    if (const Entry* entry = listing->ByHost(host)) return entry;
    if (listing->whole) return nullptr;
    listing = Refill(listing);
    if (listing == nullptr) return nullptr;
  }
}

bool DosView::KnownRegularFile(const std::string& hostPath) const {
  const std::size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos || slash + 1 == hostPath.size()) return false;
  knownDirectory_.assign(hostPath, 0, slash == 0 ? 1 : slash);
  const auto it = listings_.find(knownDirectory_);
  if (it == listings_.end() || it->second == nullptr) return false;
  const Listing& listing = *it->second;
  const Entry* found = listing.ByHost(std::string_view(hostPath).substr(slash + 1));
  if (found == nullptr) return false;
  // A regular file by the directory read counts as well, looked at or not.
  return found->ListedRegular();
}

void DosView::TrimListings(const Listing* keep) {
  // The directories on the way to the one searched stay whole: every path
  // below them is resolved through them again.
  const auto onTheWay = [&](const std::string& host) {
    if (keep == nullptr) return false;
    const std::string& searched = keep->hostDirectory;
    if (host.size() > searched.size() || searched.compare(0, host.size(), host) != 0) return false;
    return host.size() == searched.size() || host.back() == '/' || searched[host.size()] == '/';
  };
  std::size_t kept = 0;
  keptForNames_.clear();
  for (std::size_t i = 0; i < whole_.size(); ++i) {
    const auto it = listings_.find(whole_[i]);
    if (it == listings_.end() || !it->second->whole) continue;
    // So does the directory of the wildcard search before, for its names
    // only: a walk may still open files of it while it searches the next
    // one.
    if (!onTheWay(whole_[i])) {
      if (whole_[i] != previousSearch_) {
        it->second = it->second->Directories(learntRoom_);
        continue;
      }
      keptForNames_ = whole_[i];
    }
    const auto end = whole_.begin() + static_cast<std::ptrdiff_t>(kept);
    if (std::find(whole_.begin(), end, whole_[i]) != end) continue;
    if (kept != i) whole_[kept] = std::move(whole_[i]);
    ++kept;
  }
  whole_.resize(kept);
}

bool DosView::Descend(std::string& hostPath, std::string_view component, bool mustExist) {
  if (component == ".") return true;
  if (component == "..") {
    ToParent(hostPath);
    return true;
  }
  std::shared_ptr<Listing> listing = SharedListingOf(hostPath);
  const Entry* entry = listing != nullptr ? Lookup(listing, component) : nullptr;
  if (entry != nullptr) {
    AppendComponent(hostPath, entry->host);
    return true;
  }
  // A directory that cannot be read may still be passed through: its
  // entries are taken by their exact names.
  if (listing != nullptr && mustExist) return false;
  const std::string_view bare = WithoutTrailingDots(component);
  if (bare.empty()) return false;
  AppendComponent(hostPath, bare);
  return true;
}

int DosView::DirectoryOf(std::string_view path, std::string& hostDirectory,
                         std::string_view& last) {
  const std::size_t separator = path.find_last_of("\\/");
  std::size_t split = separator == std::string_view::npos ? 0 : separator + 1;
  if (split == 0 && path.size() >= 2 && path[1] == ':') split = 2;
  const std::string_view directory = path.substr(0, split);
  last = path.substr(split);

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
    hostDirectory = cwd_;
  }
  while (!rest.empty()) {
    std::size_t end = 0;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    const std::string_view component = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (component.empty()) continue;
    if (!Descend(hostDirectory, component, true)) return kStatusNotFound;
  }
  memoDos_.assign(directory);
  memoHost_ = hostDirectory;
  memoValid_ = true;
  return kStatusOk;
}

int DosView::Resolve(std::string_view dosPath, std::string& hostPath) {
  std::string_view last;
  if (DirectoryOf(dosPath, hostPath, last) != kStatusOk) return kStatusNotFound;
  if (last.empty()) return kStatusOk;
  return Descend(hostPath, last, false) ? kStatusOk : kStatusNotFound;
}

int DosView::FindFirst(std::string_view pattern, FindRecord& record, bool details) {
  search_.reset();
  searchDetails_ = details;
  CloseSearchDirectory();
  std::string hostDirectory;
  std::string_view last;
  if (DirectoryOf(pattern, hostDirectory, last) != kStatusOk || last.empty()) {
    return kStatusNotFound;
  }
  // A wildcard search looks at many entries of its directory: the
  // directory stays open for it, taken over from the read of the listing
  // where there is one now.
  searchWild_ = dosnames::HasWildcard(last);
  // A directory kept whole for its names only is read again when it is
  // searched again, as every directory searched anew is.
  if (searchWild_ && hostDirectory == keptForNames_) {
    if (const auto it = listings_.find(hostDirectory); it != listings_.end() && it->second->whole) {
      it->second = it->second->Directories(learntRoom_);
    }
    keptForNames_.clear();
  }
  int fd = -1;
  std::shared_ptr<Listing> listing = SharedListingOf(hostDirectory, searchWild_ ? &fd : nullptr);
  if (listing == nullptr) return readStatus_ != kStatusOk ? readStatus_ : kStatusNotFound;

  if (searchWild_) {
    if (!listing->whole) listing = Refill(listing, &fd);
    if (listing == nullptr) return readStatus_ != kStatusOk ? readStatus_ : kStatusNotFound;
    if (fd < 0) fd = ::open(hostDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    searchFd_ = fd;
    dosnames::PatternForm(last, searchTemplate_);
    // "*.*" and its like take every name.
    searchAll_ = std::all_of(std::begin(searchTemplate_), std::end(searchTemplate_),
                             [](char c) { return c == '?'; });
    searchNext_ = 0;
    searchEnd_ = listing->entries.size();
  } else {
    const Entry* entry = nullptr;
    if (last == "." || last == "..") {
      if (listing->firstName == 2) entry = &listing->entries[last == "." ? 0 : 1];
    } else {
      entry = Lookup(listing, last);
    }
    if (entry == nullptr) return kStatusNotFound;
    searchNext_ = static_cast<std::size_t>(entry - listing->entries.data());
    searchEnd_ = searchNext_ + 1;
  }
  TrimListings(listing.get());
  if (searchWild_) previousSearch_ = listing->hostDirectory;
  search_ = std::move(listing);
  searchDos_.assign(pattern.substr(0, pattern.size() - last.size()));
  searchDelivered_ = searchEnd_;
  return FindNext(record);
}

bool DosView::LearnParent(Entry& entry) {
  // The listing of the parent holds what its "." is, told when it was read.
  std::string parent = search_->hostDirectory;
  ToParent(parent);
  const auto it = listings_.find(parent);
  if (it == listings_.end() || it->second->firstName != 2) return false;
  const Entry& own = it->second->entries[0];
  if (!own.known || own.gone) return false;
  entry.known = true;
  entry.attributes = own.attributes;
  entry.date = own.date;
  entry.time = own.time;
  entry.size = own.size;
  entry.device = own.device;
  entry.inode = own.inode;
  return true;
}

int DosView::FindNext(FindRecord& record) {
  if (search_ == nullptr) return kStatusNotFound;
  char form[11];
  while (searchNext_ < searchEnd_) {
    Entry& entry = search_->entries[searchNext_++];
    if (searchWild_ && !searchAll_) {
      dosnames::NameForm(entry.Dos(), form);
      if (!dosnames::FormsMatch(searchTemplate_, form)) continue;
    }
    if (!entry.known && !searchDetails_ && !entry.maybeDirectory) {
      // A regular file by the directory read, and only its name is asked
      // for: no look at it now (what it tells is learnt when a search
      // needs it).
      record.attributes = entry.host[0] == '.' ? kAttrArchive | kAttrHidden : kAttrArchive;
      record.time = 0;
      record.date = 0;
      record.size = 0;
    } else {
      if (!entry.known && !(entry.host == ".." && LearnParent(entry))) {
        search_->Learn(entry, scratch_, searchFd_, packedTime_);
      }
      if (entry.gone) continue;
      record.attributes = entry.attributes;
      record.time = entry.time;
      record.date = entry.date;
      record.size = entry.size;
    }
    std::memset(record.name, 0, sizeof record.name);
    std::memcpy(record.name, entry.dos, entry.dosLength);
    record.orderName = entry.order;
    searchDelivered_ = searchNext_ - 1;
    return kStatusOk;
  }
  search_.reset();
  CloseSearchDirectory();
  return kStatusNotFound;
}

void DosView::GetCurrentDirectory(std::string& drive, std::string& directory) {
  drive = "C:";
  directory = DosPathOf(cwd_).substr(3);
}

std::string DosView::DosPathOf(const std::string& hostPath) {
  std::string dos = "C:";
  std::string host = "/";
  std::string_view rest = hostPath;
  if (rest.empty() || rest[0] != '/') {
    // A relative host path lies below the working directory.
    const std::string absolute = cwd_ + "/" + hostPath;
    return DosPathOf(absolute);
  }
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('/'), rest.size());
    const std::string_view component = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      ToParent(host);
      const std::size_t backslash = dos.rfind('\\');
      if (backslash != std::string::npos) dos.resize(backslash);
      continue;
    }
    std::shared_ptr<Listing> listing = SharedListingOf(host);
    const Entry* entry = listing != nullptr ? LookupHost(listing, component) : nullptr;
    dos += '\\';
    if (entry != nullptr) {
      dos += entry->Dos();
    } else {
      // Not to be found (the directory cannot be read): the name as it is,
      // upper-cased when it is a DOS name.
      const std::string shortName =
          HasHighBytes(component) ? std::string() : dosnames::ShortDosName(component);
      dos += shortName.empty() ? component : std::string_view(shortName);
    }
    AppendComponent(host, component);
  }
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
    if (const auto it = listings_.find(hostDirectory); it != listings_.end()) {
      const Entry* entry = it->second->ByHost(last);
      if (entry == nullptr) entry = it->second->Find(last);
      if (entry != nullptr && entry->known) {
        if (entry->gone || (entry->attributes & kAttrDirectory) == 0) return kStatusNotFound;
        identity.device = entry->device;
        identity.inode = entry->inode;
        return kStatusOk;
      }
    }
  }
  std::string host;
  if (Resolve(dosPath, host) != kStatusOk) return kStatusNotFound;
  struct stat info;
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
  Entry& learnt = const_cast<Entry&>(*entry);
  if (!learnt.known) listing->Learn(learnt, scratch_, -1, packedTime_);
  if (learnt.gone) return kStatusNotFound;
  found.directory = (learnt.attributes & kAttrDirectory) != 0;
  found.dosName.assign(learnt.Dos());
  found.dosDirectory = DosPathOf(hostDirectory);
  if (found.dosDirectory.back() != '\\') found.dosDirectory += '\\';
  return kStatusOk;
}

int DosView::DosForm(std::string_view path, std::string& dosPath) {
  std::string host;
  if (Resolve(path, host) != kStatusOk) return kStatusNotFound;
  dosPath = DosPathOf(host);
  return kStatusOk;
}

void DosView::Changed(std::string_view hostPath) {
  std::string directory(hostPath);
  ToParent(directory);
  listings_.erase(directory);
  memoValid_ = false;
}

}  // namespace velor
