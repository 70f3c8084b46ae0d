#include "search/subdirectories.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/messages.h"
#include "platform/dos_names.h"
#include "search/dir_entry.h"

namespace velor {

namespace {

struct IdentityHash {
  std::size_t operator()(const DirIdentity& identity) const {
    return std::hash<std::uint64_t>()(identity.device * 0x9E3779B97F4A7C15ull ^ identity.inode);
  }
};

// The identities of the directories collected so far (the start directory
// among them), held where the collection holds them: a slot is the index
// of a directory's identity (4 bytes), and there are twice as many slots
// as identities, so that a large tree costs 8 bytes a directory here.
class SeenDirectories {
 public:
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  // `identityOf(i)` is the identity of index i.
  template <typename IdentityOf>
  bool Contains(const DirIdentity& identity, const IdentityOf& identityOf) const {
    if (slots_.empty()) return false;
    for (std::size_t at = Home(identity);; at = (at + 1) & (slots_.size() - 1)) {
      if (slots_[at] == kEmpty) return false;
      if (identityOf(slots_[at]) == identity) return true;
    }
  }
  // Adds index `i`, whose identity is not there yet.
  template <typename IdentityOf>
  void Insert(std::uint32_t i, const IdentityOf& identityOf) {
    if ((count_ + 1) * 2 > slots_.size()) {
      std::vector<std::uint32_t> old(std::max<std::size_t>(16, slots_.size() * 2), kEmpty);
      old.swap(slots_);
      for (const std::uint32_t held : old) {
        if (held != kEmpty) Place(held, identityOf(held));
      }
    }
    Place(i, identityOf(i));
    ++count_;
  }

 private:
  std::size_t Home(const DirIdentity& identity) const {
    return IdentityHash{}(identity) & (slots_.size() - 1);
  }
  void Place(std::uint32_t i, const DirIdentity& identity) {
    std::size_t at = Home(identity);
    while (slots_[at] != kEmpty) at = (at + 1) & (slots_.size() - 1);
    slots_[at] = i;
  }
  std::vector<std::uint32_t> slots_;
  std::size_t count_ = 0;
};

// The order paths of the entries collected, one after another in `text`.
struct OrderPaths {
  std::string text;
  std::vector<DirPath> at;
  std::string_view Path(std::size_t i) const {
    return std::string_view(text).substr(at[i].offset, at[i].length);
  }
};

bool IsDotEntry(const FixedText<12>& name) {
  const std::string_view base = name.Full().substr(0, 8);
  return ComparePadded(base, ".") == 0 || ComparePadded(base, "..") == 0;
}

// Makes room for one more entry: a table twice as large from the platform,
// the entries moved over. False when none could be had; then the caller
// asks no more.
bool Grow(Platform& platform, DirList& list) {
  const int capacity = list.capacity > 0 ? list.capacity * 2 : 512;
  int status = kStatusOk;
  void* memory =
      platform.AllocateTable(sizeof(DirPath) * static_cast<std::size_t>(capacity), status);
  if (memory == nullptr) return false;
  auto* table = static_cast<DirPath*>(memory);
  std::uninitialized_default_construct_n(table, capacity);
  if (list.count > 0) {
    std::memcpy(static_cast<void*>(table), list.entries,
                sizeof(DirPath) * static_cast<std::size_t>(list.count));
  }
  if (list.entries != nullptr && list.entriesFromPlatform) platform.FreeTable(list.entries);
  list.entries = table;
  list.capacity = capacity;
  list.entriesFromPlatform = true;
  return true;
}

// Names a directory that cannot be read on the console device.
void NameUnreadable(Console& console, Language language, std::string_view path, DirList& list,
                    int status) {
  ++list.unreadable;
  list.unreadablePaths.emplace_back(path);
  list.unreadableStatuses.push_back(status);
  WriteDirectoryCannotBeRead(console, language, path, status);
  ++list.noticeLines;
}

// The state of one collection. A directory's identity is asked for once it
// has been read, when the platform knows it from the read itself; a
// directory found a second time (through a link) is then dropped before its
// subdirectories are added. That keeps the directories of the breadth-first
// order that were found first: every directory collected before it has been
// read before it. Only where a directory is not added at all (its path too
// long, no room) are the identities of the directories still to be read
// asked for at once, so that such a directory is still passed over silently
// when it was collected already.
struct Collection {
  Platform& platform;
  Console& console;
  Language language;
  DirList& list;
  OrderPaths order;
  SeenDirectories seen;
  // For each entry of the list: whether its identity was asked for, what
  // it is, and whether the entry was dropped as found a second time.
  struct Identity {
    DirIdentity identity;
    bool asked = false;
    bool known = false;
    bool dropped = false;
  };
  std::vector<Identity> identities;
  // The start directory's identity, where `seen` holds it (kStart).
  static constexpr std::uint32_t kStart = SeenDirectories::kEmpty - 1;
  DirIdentity startIdentity;
  std::string spec;
  std::string child;

  // The identities `seen` holds, by their indices.
  auto IdentityAt() const {
    return [this](std::uint32_t i) -> const DirIdentity& {
      return i == kStart ? startIdentity : identities[i].identity;
    };
  }

  // The identity of entry `i`, asked for once.
  const Identity& IdentityOf(int i) {
    Identity& at = identities[static_cast<std::size_t>(i)];
    if (!at.asked) {
      at.asked = true;
      at.known = platform.DirectoryIdentity(list.Path(i), at.identity) == kStatusOk;
    }
    return at;
  }

  // True when `path`, a directory not to be added, was collected already:
  // the start directory, a directory read, or one still to be read.
  bool CollectedAlready(std::string_view path, int processed) {
    DirIdentity identity;
    if (platform.DirectoryIdentity(path, identity) != kStatusOk) return false;
    if (seen.Contains(identity, IdentityAt())) return true;
    for (int i = processed; i < list.count; ++i) {
      const Identity& other = IdentityOf(i);
      if (!other.dropped && other.known && other.identity == identity) return true;
    }
    return false;
  }

  // Takes the directory just read (`index` in the list, -1 for the start
  // directory at `base`) as collected, unless it was collected already.
  bool Admit(int index, std::string_view base) {
    Identity start;
    Identity& at = index < 0 ? start : identities[static_cast<std::size_t>(index)];
    if (!at.asked) {
      at.asked = true;
      at.known = platform.DirectoryIdentity(base, at.identity) == kStatusOk;
    }
    if (!at.known) return true;
    if (index >= 0 && seen.Contains(at.identity, IdentityAt())) {
      at.dropped = true;
      return false;
    }
    if (index < 0) startIdentity = at.identity;
    seen.Insert(index < 0 ? kStart : static_cast<std::uint32_t>(index), IdentityAt());
    return true;
  }

  // Adds the subdirectories of `base` (a directory path without its final
  // "\"), entry `index` of the list or the start directory (-1, then
  // `startPath` as given is the path whose identity counts), and names
  // `base` when it cannot be read and is no start directory (that one is
  // checked and named by the caller of the walk). `orderBase` is `base`
  // under the names its directories are ordered by.
  void AddSubdirectories(int index, std::string_view base, std::string_view orderBase,
                         std::string_view startPath) {
    spec.assign(base);
    spec += "\\*.*";
    bool first = true;
    bool atEnd = false;
    DirEntry entry;
    for (;;) {
      int status = kStatusOk;
      const bool firstCall = first;
      // Only the directories are wanted: files need no look.
      FindDirEntry(platform, spec, first, atEnd, entry, &status, true);
      // The directory has been read (or found unreadable) by the first
      // call; a directory collected already is dropped here, before it is
      // named or its subdirectories are added. Asking for the identity
      // leaves the open search alone.
      if (firstCall && !Admit(index, index < 0 ? startPath : base)) return;
      if (atEnd) {
        // The first call fails with a status of its own when the directory
        // is there but cannot be read; an empty directory only ends.
        if (index >= 0 && firstCall && status != kStatusOk && status != kStatusNotFound) {
          NameUnreadable(console, language, base.size() == 2 ? spec.substr(0, 3) : base, list,
                         status);
        }
        return;
      }
      if (entry.isDirectory != 1 || IsDotEntry(entry.name)) continue;
      child.assign(base);
      child += '\\';
      child += entry.name.Trimmed();
      if (child.size() > kMaxDirectoryPath) {
        if (!CollectedAlready(child, index + 1)) ++list.tooLong;
        continue;
      }
      if (list.count >= list.capacity && (list.leftOut > 0 || !Grow(platform, list))) {
        if (!CollectedAlready(child, index + 1)) ++list.leftOut;
        continue;
      }
      list.Append(child);
      identities.emplace_back();
      order.at.push_back({static_cast<std::uint32_t>(order.text.size()), 0});
      order.text.append(orderBase);
      order.text += '\\';
      order.text.append(entry.orderName.empty() ? entry.name.Trimmed()
                                                : std::string_view(entry.orderName));
      order.at.back().length =
          static_cast<std::uint32_t>(order.text.size() - order.at.back().offset);
    }
  }

  // Takes the dropped entries out of the list, keeping the order of the rest.
  void RemoveDropped() {
    int kept = 0;
    for (int i = 0; i < list.count; ++i) {
      if (identities[static_cast<std::size_t>(i)].dropped) continue;
      list.entries[kept] = list.entries[i];
      order.at[static_cast<std::size_t>(kept)] = order.at[static_cast<std::size_t>(i)];
      ++kept;
    }
    list.count = kept;
    order.at.resize(static_cast<std::size_t>(kept));
  }
};

}  // namespace

std::string DirectoryCannotBeReadLine(Language language, std::string_view path) {
  std::string line(DirectoryCannotBeRead(language));
  line.append(path);
  return line;
}

void WriteDirectoryCannotBeRead(Console& console, Language language, std::string_view path,
                                int status) {
  TextSet set = TextSet::kOwn;
  std::string note = console.PathNote(DirectoryCannotBeRead(language), path, set);
  console.AppendReason(note, set, ContainerReason(status, language));
  console.WriteFree(Channel::kConsoleDevice, {note}, set);
  // Standard output may go to the same pipe or file: the note's line ends
  // now, so that what is written there next starts a line.
  if (!console.platform().ChannelsShareLine()) console.EndLine(Channel::kConsoleDevice);
}

namespace {

// Puts entries 0 to count-1 into the order `before` tells, moving each
// entry once.
template <typename Before>
void SortEntries(int count, PathText* entries, Before before) {
  if (count < 2) return;
  // The wide entries are sorted through their indices and then put in
  // place once each, following the cycles of the order found.
  std::vector<int> order(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) order[static_cast<std::size_t>(i)] = i;
  // Both fields are blank-padded to the same width, so comparing them whole
  // compares the texts byte by byte as unsigned values. They are read
  // through Full, which leaves the fields' own extents as they are (data()
  // would take every field as written to its end, and each later Length
  // would then look at all of it).
  std::sort(order.begin(), order.end(), before);
  std::vector<bool> placed(static_cast<std::size_t>(count), false);
  for (int i = 0; i < count; ++i) {
    if (placed[static_cast<std::size_t>(i)] || order[static_cast<std::size_t>(i)] == i) continue;
    const PathText held = entries[i];
    int to = i;
    for (;;) {
      placed[static_cast<std::size_t>(to)] = true;
      const int from = order[static_cast<std::size_t>(to)];
      if (from == i) {
        entries[to] = held;
        break;
      }
      entries[to] = entries[from];
      to = from;
    }
  }
}

}  // namespace

void SortPaths(int count, PathText* entries) {
  SortEntries(count, entries, [&](int a, int b) {
    return std::memcmp(entries[a].Full().data(), entries[b].Full().data(), kPathWidth) < 0;
  });
}

void SortPaths(DirList& list, std::string_view orderText, const std::vector<DirPath>& orderAt) {
  if (list.count < 2) return;
  const auto orderOf = [&](int i) {
    const DirPath& at = orderAt[static_cast<std::size_t>(i)];
    return orderText.substr(at.offset, at.length);
  };
  std::vector<int> order(static_cast<std::size_t>(list.count));
  for (int i = 0; i < list.count; ++i) order[static_cast<std::size_t>(i)] = i;
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    const int by = dosnames::CompareBlankPadded(orderOf(a), orderOf(b));
    if (by != 0) return by < 0;
    return dosnames::CompareBlankPadded(list.Path(a), list.Path(b)) < 0;
  });
  // The entries are small: they are put in order through a copy; the
  // paths stay where they are in the text.
  std::vector<DirPath> sorted(static_cast<std::size_t>(list.count));
  for (std::size_t i = 0; i < sorted.size(); ++i) sorted[i] = list.entries[order[i]];
  std::copy(sorted.begin(), sorted.end(), list.entries);
}

int CollectSubdirectories(Platform& platform, Console& console, Language language,
                          std::string_view startDirectory, DirList& list) {
  list.count = 0;
  list.text.clear();
  list.leftOut = 0;
  list.tooLong = 0;
  list.unreadable = 0;
  list.unreadablePaths.clear();
  list.unreadableStatuses.clear();
  list.noticeLines = 0;
  console.WriteFree(Channel::kConsoleDevice, {GettingSubdirectories(language)});

  Collection collection{platform, console, language, list, {}, {}, {}, {}, {}, {}};
  collection.spec.reserve(kPathWidth + 8);
  collection.child.reserve(kPathWidth + 16);
  std::string_view base = TrimRight(startDirectory);
  if (!base.empty() && base.back() == '\\') base.remove_suffix(1);
  // Breadth-first: every collected directory is listed in turn, the start
  // directory first. Its path is copied, because the text may move.
  std::string current(base);
  std::string orderCurrent(base);
  for (int processed = 0;;) {
    collection.AddSubdirectories(processed - 1, current, orderCurrent, startDirectory);
    ++processed;
    if (list.count < processed) break;
    current.assign(list.Path(processed - 1));
    orderCurrent.assign(collection.order.Path(static_cast<std::size_t>(processed - 1)));
  }
  collection.RemoveDropped();

  SortPaths(list, collection.order.text, collection.order.at);

  if (list.leftOut > 0) {
    std::string line(TooManyDirectoriesLead(language));
    line += std::to_string(list.count);
    line += TooManyDirectoriesTail(language);
    console.WriteFree(Channel::kConsoleDevice, {line});
    ++list.noticeLines;
  }
  if (list.tooLong > 0) {
    std::string line(PathsTooLongLead(language));
    line += std::to_string(list.tooLong);
    console.WriteFree(Channel::kConsoleDevice, {line});
    ++list.noticeLines;
  }
  return list.count;
}

}  // namespace velor
