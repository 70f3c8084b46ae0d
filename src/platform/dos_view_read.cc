#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <numeric>

#include "platform/dos_view_detail.h"

namespace velor {

using dosview::kAttrArchive;
using dosview::kAttrHidden;

namespace {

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
      names.Add(name, maybeDirectory, item->d_type == DT_DIR,
                static_cast<std::uint64_t>(item->d_ino));
    }
  }
}

// Opens the host directory to be listed and tells what it is: 0, or the
// status of a directory that cannot be read. A directory that may be
// listed but not searched shows names whose files cannot be reached: it
// cannot be read either.
int OpenListedDirectory(const std::string& hostDirectory, int& fd, struct stat& own) {
  fd = ::open(hostDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return DirectoryStatus(errno);
  if (::faccessat(fd, ".", X_OK, AT_EACCESS) != 0 || ::fstat(fd, &own) != 0) {
    const int status = DirectoryStatus(errno);
    ::close(fd);
    fd = -1;
    return status;
  }
  return kStatusOk;
}

}  // namespace

void DosView::Listing::HostNames::Add(std::string_view host, bool maybeDirectory, bool directory,
                                      std::uint64_t inode) {
  const auto flags = static_cast<std::uint8_t>((maybeDirectory ? dosview::kNameMaybeDirectory : 0) |
                                               (directory ? dosview::kNameDirectory : 0));
  Entry entry;
  entry.hostAt = dosview::AppendName(text, host, flags);
  entry.hostLength =
      static_cast<std::uint8_t>(std::min<std::size_t>(host.size(), dosview::kLongName));
  entry.maybeDirectory = maybeDirectory;
  entry.listedDirectory = directory;
  if (relearnFrom != nullptr && !maybeDirectory) {
    if (const LearntFile* learnt = relearnFrom->Relearn(host, inode)) {
      relearnt.push_back({std::string(host), *learnt, inode});
    }
  }
  entries.push_back(entry);
}

std::shared_ptr<DosView::Listing> DosView::ReadListing(const std::string& hostDirectory,
                                                       const Listing* previous, int& status,
                                                       int* keptFd) {
  int fd = -1;
  struct stat own;
  status = OpenListedDirectory(hostDirectory, fd, own);
  if (status != kStatusOk) return nullptr;
  ++directoryReads_;
  // Every directory of a file system is on the same kind of file system:
  // one look at the file system of each device is enough.
  const auto device = static_cast<std::uint64_t>(own.st_dev);
  bool pseudo = false;
  if (std::find(ordinaryDevices_.begin(), ordinaryDevices_.end(), device) ==
      ordinaryDevices_.end()) {
    pseudo = OnPseudoFileSystem(fd, own.st_dev);
    if (!pseudo) ordinaryDevices_.push_back(device);
  }
  Listing::HostNames names;
  names.relearnFrom = previous;
  // A pseudo file system is shown as an empty directory.
  if (!pseudo) ReadNames(fd, names);
  if (keptFd != nullptr) {
    *keptFd = fd;
  } else {
    ::close(fd);
  }
  Entry dot;
  Listing::Info dotInfo;
  if (hostDirectory != "/") {
    dot.hostAt = dosview::kDotDotAt;
    dot.hostLength = 1;
    dot.dosIsHost = true;
    dot.dosLength = 1;
    // What "." is, the directory itself has just told.
    Listing::Fill(dot, dotInfo, ".", own, packedTime_);
  }
  // The names of a small directory may be kept until the walk comes to it:
  // without the room the text grew by.
  if (names.text.size() < 4096) names.text.shrink_to_fit();
  auto text = std::make_shared<const std::string>(std::move(names.text));
  return Listing::Build(hostDirectory, names, std::move(text), previous, dot, dotInfo);
}

std::shared_ptr<DosView::Listing> DosView::Listing::Build(const std::string& hostDirectory,
                                                          HostNames& names,
                                                          std::shared_ptr<const std::string> text,
                                                          const Listing* previous, const Entry& dot,
                                                          const Info& dotInfo) {
  auto listing = std::make_shared<Listing>();
  listing->hostDirectory = hostDirectory;
  listing->firstName = hostDirectory != "/" ? 2 : 0;
  listing->names = std::move(text);
  std::vector<Entry> named = std::move(names.entries);
  const std::string_view all = *listing->names;
  // Names are given out in sorted host-name order, so that the same
  // directory contents give the same names in every run.
  std::sort(named.begin(), named.end(), [&](const Entry& a, const Entry& b) {
    return dosview::NameAt(all, a.hostAt, a.hostLength) <
           dosview::NameAt(all, b.hostAt, b.hostLength);
  });
  // The table by DOS name the names were given out by is the listing's
  // own, once its indices follow the entries into listing order; the one
  // by host name is made again for the entries it holds (Listing::byHost).
  dosview::HostIndex hosts;
  GiveDosNames(named, all, listing->dosNames, previous, hosts, listing->byDos);
  hosts.Reset(0);
  std::vector<std::uint32_t> order = ListingOrder(named, all, listing->dosNames);
  // The entries are put in listing order where they are, following the
  // cycles of the order, so that a large directory is not held twice.
  {
    std::vector<bool> placed(named.size(), false);
    for (std::size_t i = 0; i < named.size(); ++i) {
      if (placed[i] || order[i] == i) continue;
      const Entry held = named[i];
      std::size_t to = i;
      for (;;) {
        placed[to] = true;
        const std::size_t from = order[to];
        if (from == i) {
          named[to] = held;
          break;
        }
        named[to] = named[from];
        to = from;
      }
    }
  }
  // Where each entry went, behind "." and "..": the order turned round in
  // its own room, cycle by cycle (order[to] = from becomes order[from] =
  // to).
  {
    std::vector<bool> turned(order.size(), false);
    for (std::size_t i = 0; i < order.size(); ++i) {
      if (turned[i]) continue;
      std::uint32_t to = static_cast<std::uint32_t>(i);
      std::uint32_t from = order[i];
      while (!turned[from]) {
        const std::uint32_t next = order[from];
        order[from] = to;
        turned[from] = true;
        to = from;
        from = next;
      }
    }
    for (std::uint32_t& at : order) at += listing->firstName;
  }
  listing->byDos.Renumber(order);
  std::vector<std::uint32_t>().swap(order);

  if (listing->firstName == 2) {
    Entry parent;
    parent.hostAt = dosview::kDotDotAt;
    parent.hostLength = 2;
    parent.dosIsHost = true;
    parent.dosLength = 2;
    named.insert(named.begin(), {dot, parent});
  }
  listing->entries = std::move(named);
  listing->IndexHosts();
  if (listing->firstName == 2) listing->own = dotInfo;
  // Regular files the listing before learnt about take what it learnt.
  for (const HostNames::Relearnt& file : names.relearnt) {
    const Entry* found = listing->ByHost(file.host);
    if (found == nullptr) continue;
    const std::uint32_t i = listing->IndexOf(found);
    Entry& entry = listing->entries[i];
    entry.known = true;
    entry.attributes = kAttrArchive;
    if (listing->Host(entry)[0] == '.') entry.attributes |= kAttrHidden;
    Info& info = listing->InfoAt(i);
    info.size = file.learnt.size;
    info.date = file.learnt.date;
    info.time = file.learnt.time;
    info.inode = file.inode;
  }
  return listing;
}

void DosView::Listing::EntriesOfNames(const std::string& text, HostNames& names) {
  // Room for exactly the names, and for "." and ".." in front.
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); at = dosview::RecordAt(text, at).next) ++count;
  names.entries.reserve(count + 2);
  for (std::size_t at = 0; at < text.size();) {
    const dosview::NameRecord record = dosview::RecordAt(text, at);
    if ((record.flags & dosview::kNameDots) == 0) {
      Entry entry;
      entry.hostAt = record.nameAt;
      entry.hostLength = record.length;
      entry.maybeDirectory = (record.flags & dosview::kNameMaybeDirectory) != 0;
      entry.listedDirectory = (record.flags & dosview::kNameDirectory) != 0;
      names.entries.push_back(entry);
    }
    at = record.next;
  }
}

std::shared_ptr<DosView::Listing> DosView::Listing::Relisted() const {
  const Listing& cut = *this;
  HostNames names;
  names.text.clear();
  // The names are shared, not copied: every entry keeps where its name is.
  EntriesOfNames(*cut.names, names);
  // "." is what the read told; ".." is looked at again, as after a read.
  // The files are looked at anew when a search needs their details: a
  // file number kept from the read cannot tell whether another file has
  // taken a name since.
  Entry dot;
  Info dotInfo;
  if (cut.firstName == 2) {
    dot = cut.entries[0];
    if (dot.known) dotInfo = cut.KnownInfo(0);
  }
  std::shared_ptr<Listing> listing = Build(cut.hostDirectory, names, cut.names, &cut, dot, dotInfo);
  listing->fromKeptNames = true;
  return listing;
}

bool DosView::Park(Listing& cut) {
  if (!cut.namesKept) return false;
  Parked& parked = parked_[cut.hostDirectory];
  parked.names = cut.names;
  if (cut.firstName == 2) {
    parked.dot = cut.entries[0];
    if (parked.dot.known) parked.dotInfo = cut.KnownInfo(0);
  }
  // The room the names take passes to the parked names.
  parked.room = cut.namesRoom;
  parked.held = cut.namesHeld;
  cut.namesRoom = nullptr;
  return true;
}

std::shared_ptr<DosView::Listing> DosView::Unpark(const std::string& hostDirectory) {
  const auto it = parked_.find(hostDirectory);
  if (it == parked_.end()) return nullptr;
  const Parked& parked = it->second;
  // The cut listing held no entry of its own but "." and "..": it would
  // have kept no DOS name of the names.
  Listing::HostNames names;
  names.text.clear();
  Listing::EntriesOfNames(*parked.names, names);
  std::shared_ptr<Listing> listing =
      Listing::Build(hostDirectory, names, parked.names, nullptr, parked.dot, parked.dotInfo);
  listing->fromKeptNames = true;
  listing->listedAgain = true;
  parked_.erase(it);
  Keep(listing);
  whole_.push_back(hostDirectory);
  return listing;
}

std::shared_ptr<DosView::Listing> DosView::SharedListingOf(const std::string& hostDirectory,
                                                           int* keptFd) {
  if (const auto it = listings_.find(hostDirectory); it != listings_.end()) return it->second;
  if (!parked_.empty()) {
    if (std::shared_ptr<Listing> listing = Unpark(hostDirectory)) return listing;
  }
  std::shared_ptr<Listing> listing = ReadListing(hostDirectory, nullptr, readStatus_, keptFd);
  if (listing == nullptr) return nullptr;
  Keep(listing);
  whole_.push_back(hostDirectory);
  return listing;
}

void DosView::Keep(const std::shared_ptr<Listing>& listing) {
  // The key is the listing's own path: the entry goes before the listing.
  if (const auto it = listings_.find(listing->hostDirectory); it != listings_.end()) {
    listings_.erase(it);
  }
  listings_.emplace(listing->hostDirectory, listing);
}

std::shared_ptr<DosView::Listing> DosView::Refill(const std::shared_ptr<Listing>& listing,
                                                  int* keptFd) {
  // A listing cut with its names kept is listed again from them: the
  // directory is read once for the walk that comes back to it.
  std::shared_ptr<Listing> fresh =
      listing->namesKept ? listing->Relisted()
                         : ReadListing(listing->hostDirectory, listing.get(), readStatus_, keptFd);
  if (fresh == nullptr) return nullptr;
  fresh->listedAgain = true;
  Keep(fresh);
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
      if (const Entry* entry = listing->ByDos(component)) return entry;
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
        std::shared_ptr<Listing> cut = it->second->Directories(learntRoom_, &namesRoom_);
        // A directory without subdirectories holds no name a path handed
        // out may still lead through. Searched again after it was cut, it
        // keeps nothing (a walk of a tree comes to each directory once;
        // should it be needed again, it is read again); cut for the first
        // time, it keeps only its names, for the walk to come.
        if (cut->entries.size() == cut->firstName && (it->second->listedAgain || Park(*cut))) {
          listings_.erase(it);
        } else {
          Keep(cut);
        }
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

}  // namespace velor
