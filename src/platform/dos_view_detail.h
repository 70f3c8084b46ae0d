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

// One entry of a listing: 12 bytes. Its host name lies in the listing's
// names (Listing::Host), its DOS name there too where it is the host name
// itself, else in the listing's DOS names (Listing::Dos); what stat tells
// lies beside the entries (Listing::Info), made only for the entries
// looked at. What stat tells is learnt when the entry is first delivered
// by a search, not when the directory is read, so that resolving a path
// through a large directory costs no stat per entry.
struct DosView::Entry {
  std::uint32_t hostAt = 0;  // where its host name starts in the listing's names
  std::uint32_t dosAt = 0;   // where its DOS name starts in the listing's DOS names
  // The length of its host name; dosview::kLongName for 255 bytes or more,
  // whose length its record holds (dosview::AppendName).
  std::uint8_t hostLength = 0;
  std::uint8_t dosLength = 0;
  // True when its DOS name is an alias: the listing then orders it by
  // dosnames::OrderName of its host name, else by its DOS name.
  bool aliased : 1 = false;
  bool known : 1 = false;  // its Info is filled in
  bool gone : 1 = false;   // it vanished after the directory was read, or is no file or directory
  // What the directory read tells before any stat: false only for an entry
  // known to be no directory (nor a link that may lead to one).
  bool maybeDirectory : 1 = true;
  // True when the directory read told that it is a directory (no link).
  bool listedDirectory : 1 = false;
  bool dosIsHost : 1 = false;  // its DOS name is its host name, byte for byte
  std::uint8_t attributes = 0;

  // Gives it the DOS name `dos` (at most 12 bytes); `host` is its host
  // name, and a DOS name of another spelling goes to the end of `dosText`.
  void SetDos(std::string_view host, std::string_view dos, std::string& dosText) {
    dosLength = static_cast<std::uint8_t>(std::min<std::size_t>(dos.size(), 12));
    dos = dos.substr(0, dosLength);
    dosIsHost = dos == host;
    if (dosIsHost) return;
    dosAt = static_cast<std::uint32_t>(dosText.size());
    dosText.append(dos);
  }
  // Its DOS name, where `hostText` and `dosText` hold the listing's names.
  std::string_view Dos(std::string_view hostText, std::string_view dosText) const {
    return (dosIsHost ? hostText.substr(hostAt) : dosText.substr(dosAt)).substr(0, dosLength);
  }
  // A regular file as the listing shows it: by its look when it was looked
  // at, else by what the directory read told.
  bool ListedRegular() const {
    if (!known) return !maybeDirectory;
    return !gone && (attributes & dosview::kAttrDirectory) == 0;
  }
};

namespace dosview {

// The names of a listing, one after another in one text, each as a record:
// its length, its flags (what the directory read told) and its bytes; a
// name of 255 bytes or more (a file system that spells 255 characters in
// UTF-8) has the length kLongName and then two bytes of its length. The
// text begins with the record of "..", whose first byte is also the name
// ".": a listing made from the names again (Listing::Relisted) walks the
// records and needs nothing else per name.
inline constexpr std::uint8_t kNameMaybeDirectory = 0x01;
inline constexpr std::uint8_t kNameDirectory = 0x02;
inline constexpr std::uint8_t kNameDots = 0x04;
inline constexpr std::uint8_t kLongName = 0xFF;
inline constexpr std::uint32_t kDotDotAt = 2;  // where the name ".." starts
inline constexpr std::string_view kDotsRecord{"\x02\x04..", 4};

// Appends the record of `host` (less than 64 KiB, as a directory read
// gives it) to `text`; where its bytes start.
inline std::uint32_t AppendName(std::string& text, std::string_view host, std::uint8_t flags) {
  const bool isLong = host.size() >= kLongName;
  text += static_cast<char>(isLong ? kLongName : static_cast<std::uint8_t>(host.size()));
  text += static_cast<char>(flags);
  if (isLong) {
    text += static_cast<char>(host.size() & 0xFF);
    text += static_cast<char>((host.size() >> 8) & 0xFF);
  }
  const auto at = static_cast<std::uint32_t>(text.size());
  text.append(host);
  return at;
}

// The name whose bytes start at `at` in `text`, of the length `length` an
// entry or a record holds.
inline std::string_view NameAt(std::string_view text, std::uint32_t at, std::uint8_t length) {
  if (length != kLongName) return text.substr(at, length);
  const std::size_t full = static_cast<std::uint8_t>(text[at - 2]) |
                           (static_cast<std::size_t>(static_cast<std::uint8_t>(text[at - 1])) << 8);
  return text.substr(at, full);
}

// The record that starts at `at` in `text`: its name's length as an entry
// holds it, its flags, where its bytes start and where the next record
// starts.
struct NameRecord {
  std::uint8_t length;
  std::uint8_t flags;
  std::uint32_t nameAt;
  std::size_t next;
};
inline NameRecord RecordAt(std::string_view text, std::size_t at) {
  NameRecord record{static_cast<std::uint8_t>(text[at]), static_cast<std::uint8_t>(text[at + 1]),
                    static_cast<std::uint32_t>(at + 2), 0};
  if (record.length == kLongName) record.nameAt += 2;
  record.next = record.nameAt + NameAt(text, record.nameAt, record.length).size();
  return record;
}

// An open-addressing table from a name to an index into a listing's
// entries: one allocation per listing instead of one node per entry. The
// keys are the entries' own names, read through a function from an index
// to its name. A slot takes 4 bytes: the index, and in its upper byte 8
// bits of the key's hash, so that most slots of other keys are passed over
// without reading their names (a table of about 2^24 keys or more holds
// the index alone). It holds half as many slots again as keys, none for none.
template <typename Hash, typename Equal>
class EntryIndex {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  // Empties the table and makes room for `count` keys.
  void Reset(std::size_t count) {
    slots_.clear();
    if (count == 0) {
      slots_.shrink_to_fit();
      return;
    }
    slots_.assign(count + count / 2 + 1, kEmpty);
    // The indices run up to the keys and the two of "." and "..", and a
    // tagged slot of index 0xFFFFFF could be taken for an empty one.
    tagged_ = count + 2 < 0xFFFFFFu;
  }
  // Adds `index` under its key; the first index added under a key keeps it.
  template <typename KeyOf>
  void Add(const KeyOf& keyOf, std::uint32_t index) {
    const std::string_view key = keyOf(index);
    const std::size_t hash = Hash{}(key);
    const std::uint32_t tag = Tag(hash);
    for (std::size_t at = Home(hash);; at = Next(at)) {
      const std::uint32_t slot = slots_[at];
      if (slot == kEmpty) {
        slots_[at] = index | tag;
        return;
      }
      if ((slot & tagMask()) == tag && Equal{}(keyOf(slot & indexMask()), key)) return;
    }
  }
  // The index added under `key`, or kNone.
  template <typename KeyOf>
  std::uint32_t Find(const KeyOf& keyOf, std::string_view key) const {
    if (slots_.empty()) return kNone;
    const std::size_t hash = Hash{}(key);
    const std::uint32_t tag = Tag(hash);
    for (std::size_t at = Home(hash);; at = Next(at)) {
      const std::uint32_t slot = slots_[at];
      if (slot == kEmpty) return kNone;
      if ((slot & tagMask()) == tag && Equal{}(keyOf(slot & indexMask()), key)) {
        return slot & indexMask();
      }
    }
  }
  // Every index i held becomes moved[i]: the entries were put in another
  // order. The keys are the same, so the slots stay where they are.
  void Renumber(const std::vector<std::uint32_t>& moved) {
    for (std::uint32_t& slot : slots_) {
      if (slot != kEmpty) slot = moved[slot & indexMask()] | (slot & tagMask());
    }
  }

 private:
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  std::uint32_t tagMask() const { return tagged_ ? 0xFF000000u : 0; }
  std::uint32_t indexMask() const { return tagged_ ? 0x00FFFFFFu : 0xFFFFFFFFu; }
  // The upper byte of the hash's upper half, where the slot has room for it.
  std::uint32_t Tag(std::size_t hash) const {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(hash) >> 32) & tagMask();
  }
  // The lower half of the hash, scaled to the table.
  std::size_t Home(std::size_t hash) const {
    return static_cast<std::size_t>((static_cast<std::uint64_t>(hash & 0xFFFFFFFFu) *
                                     static_cast<std::uint64_t>(slots_.size())) >>
                                    32);
  }
  std::size_t Next(std::size_t at) const { return at + 1 == slots_.size() ? 0 : at + 1; }
  std::vector<std::uint32_t> slots_;
  bool tagged_ = true;
};

using HostIndex = EntryIndex<ExactHash, ExactEqual>;
using DosIndex = EntryIndex<DosFoldHash, DosFoldEqual>;
using FoldedIndex = EntryIndex<FoldHash, FoldEqual>;

}  // namespace dosview

struct DosView::Listing {
  Listing() = default;
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;
  // Gives back the room its kept names took.
  ~Listing() {
    if (namesRoom != nullptr) *namesRoom += namesHeld;
  }

  // What stat told about an entry (Entry::known).
  struct Info {
    std::uint16_t date = 0;
    std::uint16_t time = 0;
    std::uint32_t size = 0;
    std::uint64_t device = 0;  // the host identity, for directories
    std::uint64_t inode = 0;
  };

  std::string hostDirectory;
  // "." and ".." first (not at the root), then by DOS name, aliased
  // entries by their host names (Entry::aliased).
  std::vector<Entry> entries;
  // The entries' host names (dosview::AppendName records), shared with the
  // listing it was cut from or made from again where it holds the same
  // names.
  std::shared_ptr<const std::string> names;
  // The DOS names that are not their entries' host names, one after
  // another.
  std::string dosNames;
  std::uint8_t firstName = 0;  // index of the first entry after "." and ".."
  // False once the listing is cut down to the entries that may be
  // directories.
  bool whole = true;
  bool namesKept = false;      // `names` hold every entry cut away
  bool fromKeptNames = false;  // made from the kept names of a cut listing
  bool listedAgain = false;    // made again for a search after it had been cut
  mutable bool foldedBuilt = false;
  // Indices into `entries`; the keys are the entries' own names. byHost
  // holds only the entries whose DOS names are not their host names: an
  // entry whose DOS name is its host name byte for byte is found by its DOS
  // name (no two DOS names of a directory are the same as DOS compares
  // them), so that a directory of 8.3 names in upper case needs one table.
  dosview::HostIndex byHost;
  dosview::DosIndex byDos;
  // Built on the first lookup that needs it: a name that is neither a host
  // name nor a DOS name of the directory is rare.
  mutable dosview::FoldedIndex byFolded;
  std::size_t* namesRoom = nullptr;  // the room the kept names were taken from
  std::size_t namesHeld = 0;         // and how much of it they take

  std::string_view Host(const Entry& entry) const {
    return dosview::NameAt(*names, entry.hostAt, entry.hostLength);
  }
  std::string_view Host(std::size_t i) const { return Host(entries[i]); }
  std::string_view Dos(const Entry& entry) const { return entry.Dos(*names, dosNames); }
  // The functions from an index to its entry's names, for the tables.
  auto HostOf() const {
    return [this](std::uint32_t i) { return Host(entries[i]); };
  }
  auto DosOf() const {
    return [this](std::uint32_t i) { return Dos(entries[i]); };
  }
  std::uint32_t IndexOf(const Entry* entry) const {
    return static_cast<std::uint32_t>(entry - entries.data());
  }
  // What stat told about entry `i`, which is known.
  const Info& KnownInfo(std::size_t i) const {
    if (i == 0 && firstName == 2) return own;
    return infos[i / kInfoBlock][i % kInfoBlock];
  }
  // The Info of entry `i`, made where it is not there yet.
  Info& InfoAt(std::size_t i);

  // The entry a path component names: the host name exactly, else the DOS
  // name, else the first host name in sorted order that differs only in
  // case; a trailing dot means "no extension". A component in code page 437
  // is also taken in its UTF-8 spelling, and a UTF-8 component in its code
  // page 437 spelling. Null when there is none.
  const Entry* Find(std::string_view component) const;
  // As Find, for the spelling given only.
  const Entry* FindAsGiven(std::string_view component) const;
  // Fills in what stat tells about entry `i`; `path` is a reused buffer.
  // `directoryFd`, when not -1, is this listing's directory open: a name in
  // it is looked at relative to it, without walking the whole path again.
  // `packed` remembers the last time packed.
  void Learn(std::size_t i, std::string& path, int directoryFd, PackedTime& packed);
  // Fills in `entry`, whose host name is `host`, and its `info` from what
  // stat told about it.
  static void Fill(Entry& entry, Info& info, std::string_view host, const struct stat& told,
                   PackedTime& packed);
  // Builds the maps over `entries`, which stay where they are from now on.
  void Index();
  // Builds byHost over `entries`.
  void IndexHosts();
  // Builds byFolded, where it is not built yet.
  void IndexFolded() const;
  // The entry of that host name, or null.
  const Entry* ByHost(std::string_view host) const {
    if (const std::uint32_t i = byHost.Find(HostOf(), host); i != kNoEntry) return &entries[i];
    const std::uint32_t i = byDos.Find(DosOf(), host);
    if (i == kNoEntry || !entries[i].dosIsHost || Host(entries[i]) != host) return nullptr;
    return &entries[i];
  }
  const Entry* ByDos(std::string_view dos) const {
    const std::uint32_t i = byDos.Find(DosOf(), dos);
    return i == kNoEntry ? nullptr : &entries[i];
  }
  static constexpr std::uint32_t kNoEntry = dosview::HostIndex::kNone;
  // The listing cut down to "." and ".." and the entries that may be
  // directories, in the same order and with the same names. What stat told
  // about up to `room` of its regular files is kept beside it (`room`
  // shrinks by as many).
  // When `namesRoom` is given and holds room for them, the names of every
  // entry are kept too (namesKept: the cut listing shares them), so that
  // the directory can be listed again without being read; their bytes are
  // taken from the room until the cut listing is gone. A listing made from
  // kept names keeps none again.
  std::shared_ptr<Listing> Directories(std::size_t& room, std::size_t* namesRoom = nullptr) const;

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
  // What `learntFiles` holds for a regular file of that host name and
  // file number, or null.
  const LearntFile* Relearn(std::string_view host, std::uint64_t inode) const;

  // The names as the directory read gave them, in `text` (AppendName
  // records, after the one of the dots), and an entry for each, without
  // DOS names yet. A regular file that `relearnFrom` learnt about takes
  // what it learnt (`relearnt`).
  struct HostNames {
    std::string text{dosview::kDotsRecord};
    std::vector<Entry> entries;
    const Listing* relearnFrom = nullptr;
    struct Relearnt {
      std::string host;
      LearntFile learnt;
      std::uint64_t inode;
    };
    std::vector<Relearnt> relearnt;

    void Add(std::string_view host, bool maybeDirectory, bool directory, std::uint64_t inode);
  };
  // The listing of `hostDirectory` made from the entries of `names`
  // (emptied), whose names lie in `text`, the entries `previous` holds
  // keeping their DOS names; `dot` and `dotInfo` are the entry "." and what
  // stat told of it (not used at the root).
  static std::shared_ptr<Listing> Build(const std::string& hostDirectory, HostNames& names,
                                        std::shared_ptr<const std::string> text,
                                        const Listing* previous, const Entry& dot,
                                        const Info& dotInfo);
  // The whole listing again from this cut listing, which kept its names,
  // without reading the directory.
  std::shared_ptr<Listing> Relisted() const;
  // The entries of every name `text` holds (AppendName records), without
  // DOS names yet.
  static void EntriesOfNames(const std::string& text, HostNames& names);
  // The DOS names of one directory given out so far (dos_view_names.cc).
  class NameClaims;
  // Gives every entry of `named` (sorted by host name, names in `text`) its
  // DOS name (dos_view_names.cc), into `dosText` where it is not the host
  // name: the names of `previous` kept, then 8.3 names, then aliases.
  // `byHost` and `byDos` receive the tables over every entry of `named`,
  // by their indices there.
  static void GiveDosNames(std::vector<Entry>& named, std::string_view text, std::string& dosText,
                           const Listing* previous, dosview::HostIndex& byHost,
                           dosview::DosIndex& byDos);
  // The order the entries of `named` are listed in (dos_view_names.cc).
  static std::vector<std::uint32_t> ListingOrder(const std::vector<Entry>& named,
                                                 std::string_view text, std::string_view dosText);

 private:
  static constexpr std::size_t kInfoBlock = 256;
  // The Info of ".", and those of the other entries in blocks of
  // kInfoBlock, each made when an entry of it is first looked at.
  Info own;
  std::vector<std::unique_ptr<Info[]>> infos;
};

// A directory without subdirectories, cut down while its names were kept,
// in place of its cut listing: what the listing made again from the names
// needs, and nothing else (DosView::parked_).
struct DosView::Parked {
  Parked() = default;
  Parked(const Parked&) = delete;
  Parked& operator=(const Parked&) = delete;
  // Gives back the room its names took.
  ~Parked() {
    if (room != nullptr) *room += held;
  }
  std::shared_ptr<const std::string> names;
  Entry dot;  // "." (not used at the root)
  Listing::Info dotInfo;
  std::size_t* room = nullptr;  // the room the names were taken from
  std::size_t held = 0;         // and how much of it they take
};

}  // namespace velor

#endif  // VELOR_PLATFORM_DOS_VIEW_DETAIL_H_
