#include "search/subdirectories.h"

#include <cstring>
#include <string>
#include <utility>

#include "common/messages.h"
#include "search/dir_entry.h"

namespace velor {

namespace {

// The identities of the directories collected so far (the start directory
// among them), in a table of fixed capacity.
struct SeenDirectories {
  DirIdentity* identities = nullptr;
  int capacity = 0;
  int count = 0;

  bool Contains(const DirIdentity& identity) const {
    for (int i = 0; i < count; ++i) {
      if (identities[i] == identity) return true;
    }
    return false;
  }
  void Add(const DirIdentity& identity) {
    if (count < capacity) identities[count++] = identity;
  }
};

bool IsDotEntry(const FixedText<12>& name) {
  const std::string_view base = name.Full().substr(0, 8);
  return ComparePadded(base, ".") == 0 || ComparePadded(base, "..") == 0;
}

// Adds the subdirectories of `base` (a directory path without its final
// "\") to `list`. `spec` and `child` are reused buffers.
void AddSubdirectories(Platform& platform, std::string_view base, DirList& list,
                       SeenDirectories& seen, std::string& spec, std::string& child) {
  spec.assign(base);
  spec += "\\*.*";
  bool first = true;
  bool atEnd = false;
  DirEntry entry;
  for (;;) {
    FindDirEntry(platform, spec, first, atEnd, entry);
    if (atEnd) break;
    if (entry.isDirectory != 1 || IsDotEntry(entry.name)) continue;
    child.assign(base);
    child += '\\';
    child += entry.name.Trimmed();
    // Looking up the identity resolves a path; it leaves the open search
    // alone.
    DirIdentity identity;
    const bool known =
        seen.identities != nullptr && platform.DirectoryIdentity(child, identity) == kStatusOk;
    if (known && seen.Contains(identity)) continue;
    if (child.size() > kMaxDirectoryPath) {
      ++list.tooLong;
      continue;
    }
    if (list.count >= list.capacity) {
      ++list.leftOut;
      continue;
    }
    list.entries[list.count++].Set(child);
    if (known) seen.Add(identity);
  }
}

}  // namespace

void SortPaths(int count, PathText* entries) {
  // Exchange sort: the smallest remaining entry goes to each position in
  // turn, so at most count-1 of the wide entries are swapped.
  for (int i = 0; i + 1 < count; ++i) {
    int smallest = i;
    for (int j = i + 1; j < count; ++j) {
      // Both fields are blank-padded to the same width, so comparing them
      // whole compares the texts; the comparison stops at the first
      // difference.
      if (std::memcmp(entries[j].data(), entries[smallest].data(), kPathWidth) < 0) smallest = j;
    }
    if (smallest != i) std::swap(entries[i], entries[smallest]);
  }
}

int CollectSubdirectories(Platform& platform, Console& console, Language language,
                          std::string_view startDirectory, DirList& list) {
  list.count = 0;
  list.leftOut = 0;
  list.tooLong = 0;
  list.noticeLines = 0;
  console.WriteFree(Channel::kConsoleDevice, {GettingSubdirectories(language)});

  // Without the identity table the tree is still collected, bounded by the
  // capacity, only links are not told apart.
  SeenDirectories seen;
  int status = kStatusOk;
  seen.capacity = list.capacity + 1;
  seen.identities = static_cast<DirIdentity*>(platform.AllocateTable(
      sizeof(DirIdentity) * static_cast<std::size_t>(seen.capacity), status));
  if (seen.identities != nullptr) {
    DirIdentity start;
    if (platform.DirectoryIdentity(startDirectory, start) == kStatusOk) seen.Add(start);
  }

  std::string spec;
  std::string child;
  spec.reserve(kPathWidth + 8);
  child.reserve(kPathWidth + 16);
  std::string_view base = TrimRight(startDirectory);
  if (!base.empty() && base.back() == '\\') base.remove_suffix(1);
  // Breadth-first: every collected directory is listed in turn, the start
  // directory first.
  for (int processed = 0;;) {
    AddSubdirectories(platform, base, list, seen, spec, child);
    ++processed;
    if (list.count < processed) break;
    base = list.entries[processed - 1].Trimmed();
  }
  if (seen.identities != nullptr) platform.FreeTable(seen.identities);

  SortPaths(list.count, list.entries);

  if (list.leftOut > 0) {
    std::string line(TooManyDirectoriesLead(language));
    line += std::to_string(list.capacity);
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
