// What only the files of the DOS view (class DosView, dos_view.h) share:
// the small helpers of host paths and names, the name tables, and the
// entries and listings the view keeps of host directories.
//
//   dos_view.cc          the view itself: made, ended, told of changes
//   dos_view_listing.cc  a listing: lookups by name, stat, cutting down
//   dos_view_read.cc     reading a host directory into a listing, and the
//                        cache of listings (read on first use, cut down
//                        between searches, read again when needed)
//   dos_view_names.cc    the DOS names of a directory's entries: 8.3 names,
//                        aliases, collisions, and the listing order
//   dos_view_search.cc   the directory search (find first / next, the
//                        search for one name) and the open search directory
//   dos_view_paths.cc    DOS paths to host paths and back
#ifndef VELOR_PLATFORM_DOS_VIEW_DETAIL_H_
#define VELOR_PLATFORM_DOS_VIEW_DETAIL_H_

#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/char_sets.h"
#include "platform/dos_names.h"
#include "platform/dos_view.h"

namespace velor {

namespace dosview {

inline constexpr std::uint8_t kAttrReadOnly = 0x01;
inline constexpr std::uint8_t kAttrHidden = 0x02;
inline constexpr std::uint8_t kAttrDirectory = 0x10;
inline constexpr std::uint8_t kAttrArchive = 0x20;

inline bool IsSeparator(char c) { return c == '\\' || c == '/'; }

inline char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c; }

inline std::string_view WithoutTrailingDots(std::string_view name) {
  while (!name.empty() && name.back() == '.') name.remove_suffix(1);
  return name;
}

// FNV-1a hashing of a name with every byte first folded by `Fold`, so
// that names the fold makes equal hash alike.
template <char (*Fold)(char)>
struct FoldedHash {
  std::size_t operator()(std::string_view text) const {
    std::size_t h = 1469598103934665603ull;
    for (const char c : text) {
      h ^= static_cast<unsigned char>(Fold(c));
      h *= 1099511628211ull;
    }
    return h;
  }
};

// Hashing and comparison of DOS names as DOS compares them: upper-cased as
// DOS upper-cases code page 437.
using DosFoldHash = FoldedHash<DosUpper>;
struct DosFoldEqual {
  bool operator()(std::string_view a, std::string_view b) const {
    return dosnames::SameDosName(a, b);
  }
};

// Case-insensitive (ASCII letters) hashing and comparison of host names.
using FoldHash = FoldedHash<Upper>;
struct FoldEqual {
  bool operator()(std::string_view a, std::string_view b) const {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (Upper(a[i]) != Upper(b[i])) return false;
    }
    return true;
  }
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

inline void AppendComponent(std::string& hostPath, std::string_view name) {
  if (hostPath.empty() || hostPath.back() != '/') hostPath += '/';
  hostPath += name;
}

inline void ToParent(std::string& hostPath) {
  const std::size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos || slash == 0) {
    hostPath.assign(1, '/');
  } else {
    hostPath.resize(slash);
  }
}

}  // namespace dosview

// One entry of a listing. What stat tells is learnt when the entry is first
// delivered by a search, not when the directory is read, so that resolving
// a path through a large directory costs no stat per entry.
struct DosView::Entry {
  std::string host;  // host name; "." and ".." for the two directory entries
  char dos[13] = {};
  std::uint8_t dosLength = 0;
  // True when its DOS name is an alias: the listing then orders it by
  // dosnames::OrderName of its host name, else by its DOS name.
  bool aliased = false;
  bool known = false;
  bool gone = false;  // it vanished after the directory was read, or is no file or directory
  // What the directory read tells before any stat: false only for an entry
  // known to be no directory (nor a link that may lead to one).
  bool maybeDirectory = true;
  // True when the directory read told that it is a directory (no link).
  bool listedDirectory = false;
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
    return !gone && (attributes & dosview::kAttrDirectory) == 0;
  }
};

namespace dosview {

// An open-addressing table from a name to an index into a listing's
// entries: one allocation per listing instead of one node per entry. The
// keys are the entries' own names, read through `Key`: a slot holds only
// the index and the upper half of the key's hash, so that a large
// directory's tables take 8 bytes a slot.
template <typename Hash, typename Equal, typename Key>
class EntryIndex {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  // Empties the table and makes room for `count` keys.
  void Reset(std::size_t count) {
    std::size_t capacity = 8;
    while (capacity < count * 2) capacity *= 2;
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
  }
  // Adds entry `index` of `entries` under its key; the first index added
  // under a key keeps it.
  template <typename Entries>
  void Add(const Entries& entries, std::uint32_t index) {
    const std::string_view key = Key{}(entries[index]);
    const std::size_t hash = Hash{}(key);
    const auto tag = static_cast<std::uint32_t>(static_cast<std::uint64_t>(hash) >> 32);
    for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
      Slot& slot = slots_[at];
      if (slot.index == kNone) {
        slot = Slot{index, tag};
        return;
      }
      if (slot.tag == tag && Equal{}(Key{}(entries[slot.index]), key)) return;
    }
  }
  // The index added under `key`, or kNone.
  template <typename Entries>
  std::uint32_t Find(const Entries& entries, std::string_view key) const {
    if (slots_.empty()) return kNone;
    const std::size_t hash = Hash{}(key);
    const auto tag = static_cast<std::uint32_t>(static_cast<std::uint64_t>(hash) >> 32);
    for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
      const Slot& slot = slots_[at];
      if (slot.index == kNone) return kNone;
      if (slot.tag == tag && Equal{}(Key{}(entries[slot.index]), key)) return slot.index;
    }
  }

 private:
  struct Slot {
    std::uint32_t index = kNone;
    std::uint32_t tag = 0;  // the upper half of the key's hash
  };
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
};

// An entry's host name and its DOS name, as keys.
struct HostKey {
  template <typename E>
  std::string_view operator()(const E& entry) const {
    return entry.host;
  }
};
struct DosKey {
  template <typename E>
  std::string_view operator()(const E& entry) const {
    return entry.Dos();
  }
};

}  // namespace dosview

struct DosView::Listing {
  Listing() = default;
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;
  // Gives back the room its kept names took.
  ~Listing() {
    if (namesRoom != nullptr) *namesRoom += namesHeld;
  }

  std::string hostDirectory;
  // "." and ".." first (not at the root), then by DOS name, aliased
  // entries by their host names (Entry::aliased).
  std::vector<Entry> entries;
  std::size_t firstName = 0;  // index of the first entry after "." and ".."
  // False once the listing is cut down to the entries that may be
  // directories.
  bool whole = true;
  // Indices into `entries`; the keys view the entries' own names.
  dosview::EntryIndex<dosview::ExactHash, dosview::ExactEqual, dosview::HostKey> byHost;
  dosview::EntryIndex<dosview::DosFoldHash, dosview::DosFoldEqual, dosview::DosKey> byDos;
  // Built on the first lookup that needs it: a name that is neither a host
  // name nor a DOS name of the directory is rare.
  mutable dosview::EntryIndex<dosview::FoldHash, dosview::FoldEqual, dosview::HostKey> byFolded;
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
    const std::uint32_t i = byHost.Find(entries, host);
    return i == kNoEntry ? nullptr : &entries[i];
  }
  static constexpr std::uint32_t kNoEntry =
      dosview::EntryIndex<dosview::ExactHash, dosview::ExactEqual, dosview::HostKey>::kNone;
  // The listing cut down to "." and ".." and the entries that may be
  // directories, in the same order and with the same names. What stat told
  // about up to `room` of its regular files is kept beside it (`room`
  // shrinks by as many).
  // When `namesRoom` is given and holds room for them, the names of the
  // entries cut away are kept too (keptNames), so that the directory can be
  // listed again without being read; their bytes are taken from the room
  // until the cut listing is gone. A listing made from kept names keeps
  // none again.
  std::shared_ptr<Listing> Directories(std::size_t& room, std::size_t* namesRoom = nullptr) const;

  // The names of the entries cut away, exactly as the directory read gave
  // them, one after another in keptNameText (a host name is at most 255
  // bytes). Their file numbers are not kept: a listing made from them
  // takes nothing that stat told before (see Relisted).
  struct KeptName {
    std::uint32_t offset;
    std::uint16_t length;
    bool maybeDirectory;
    bool directory;
  };
  std::string keptNameText;
  std::vector<KeptName> keptNames;
  bool namesKept = false;            // keptNames hold every entry cut away
  bool fromKeptNames = false;        // made from the kept names of a cut listing
  std::size_t* namesRoom = nullptr;  // the room keptNames were taken from
  std::size_t namesHeld = 0;         // and how much of it they take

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

  // The names as the directory read gave them, one after another in one
  // text, so that a large directory costs its names and 16 bytes each
  // until its entries are made.
  struct HostNames {
    struct Name {
      std::uint32_t offset;
      std::uint16_t length;  // a host name is at most 255 bytes
      bool maybeDirectory;
      bool directory;  // a directory by the read itself
      std::uint64_t inode;
    };
    std::string text;
    std::vector<Name> names;

    void Add(std::string_view host, bool maybeDirectory, bool directory, std::uint64_t inode) {
      names.push_back({static_cast<std::uint32_t>(text.size()),
                       static_cast<std::uint16_t>(host.size()), maybeDirectory, directory, inode});
      text.append(host);
    }
    std::string_view Host(const Name& name) const {
      return std::string_view(text).substr(name.offset, name.length);
    }
  };
  // The listing of `hostDirectory` made from the names a read gave
  // (`names`, emptied), the entries `previous` holds keeping their DOS
  // names; `dot` is its "." entry (not used at the root). With `relearn` a
  // regular file takes what `previous` learnt about it (as EntriesOf).
  static std::shared_ptr<Listing> Build(const std::string& hostDirectory, HostNames& names,
                                        const Listing* previous, Entry dot, bool relearn);
  // The whole listing again from this cut listing, which kept its names,
  // without reading the directory.
  std::shared_ptr<Listing> Relisted() const;
  // The entries of `names` in sorted host-name order, without DOS names
  // yet; with `relearn` a regular file `previous` learnt about takes what
  // it learnt.
  static std::vector<Entry> EntriesOf(const HostNames& names, const Listing* previous,
                                      bool relearn);
  // The DOS names of one directory given out so far (dos_view_names.cc).
  class NameClaims;
  // Gives every entry of `named` (sorted by host name) its DOS name
  // (dos_view_names.cc): the names of `previous` kept, then 8.3 names,
  // then aliases.
  static void GiveDosNames(std::vector<Entry>& named, const Listing* previous);
  // The order the entries of `named` are listed in (dos_view_names.cc).
  static std::vector<std::uint32_t> ListingOrder(const std::vector<Entry>& named);
};

}  // namespace velor

#endif  // VELOR_PLATFORM_DOS_VIEW_DETAIL_H_
