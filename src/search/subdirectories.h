// CollectSubdirectories gathers the whole directory tree below the start
// directory, breadth-first, into the DirList table and sorts it byte by
// byte (a long-named directory by its host name, as its listing orders
// it), so that the file walk can visit the directories in a fixed order.
// The table grows with the tree: every directory is kept. A directory
// reached a second time (through a link) is collected once, so that a tree
// with a link loop ends. A directory that cannot be read is named on the
// console device; directories whose path would not fit a path field, or for
// which no memory could be had, are left out with a notice. The table
// counts everything left out, so that the run can tell it was incomplete.
#ifndef VELOR_SEARCH_SUBDIRECTORIES_H_
#define VELOR_SEARCH_SUBDIRECTORIES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/fixed_text.h"
#include "base/language.h"
#include "console/record.h"
#include "platform/platform.h"

namespace velor {

// Longest directory path the table takes: a "\" and a 12-character name
// must still fit behind it in a path field.
inline constexpr std::size_t kMaxDirectoryPath = kPathWidth - 13;

// Where one directory path of a DirList lies in its text.
struct DirPath {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

// The DirList work table: paths ("C:\DOCS\SUB", never ending in "\"),
// entries 0 to count-1 valid, sorted byte by byte (SortPaths). The paths
// lie one after another in `text`, so that a directory costs its path's
// length and one small entry, however long a path may be. The entries
// start as the work table obtained at start-up and are replaced by a
// larger table from the platform whenever it is full; the last table is
// freed with FreeTable like the first.
struct DirList {
  DirPath* entries = nullptr;
  int capacity = 0;
  int count = 0;
  // False when `entries` was not obtained from the platform (a caller's own
  // storage): it is then never freed here.
  bool entriesFromPlatform = true;
  std::string text;  // the paths of entries 0 to count-1, in the order they were found

  // Entry `i`'s path.
  std::string_view Path(int i) const {
    const DirPath& at = entries[i];
    return std::string_view(text).substr(at.offset, at.length);
  }
  // Appends `path` as entry `count`; the caller has made room for it.
  void Append(std::string_view path) {
    entries[count].offset = static_cast<std::uint32_t>(text.size());
    entries[count].length = static_cast<std::uint32_t>(path.size());
    text.append(path);
    ++count;
  }
  int leftOut = 0;      // directories left out because no larger table could be had
  int tooLong = 0;      // directories whose path is longer than kMaxDirectoryPath
  int unreadable = 0;   // directories that exist but cannot be read (named on the console device)
  int noticeLines = 0;  // lines the collection wrote besides its progress line
  // The DOS paths of the directories named as unreadable, so that the walk
  // does not name them a second time, and why each cannot be read (the
  // platform's status).
  std::vector<std::string> unreadablePaths;
  std::vector<int> unreadableStatuses;

  // Directories the collection left out for any reason.
  int Incomplete() const { return leftOut + tooLong + unreadable; }
};

// Writes the progress line on the console device in `language`, fills
// `list` from the tree below `startDirectory` (which may end in "\"), names
// each directory that cannot be read, writes a notice for each other kind
// of directory left out, and returns the number of directories collected.
int CollectSubdirectories(Platform& platform, Console& console, Language language,
                          std::string_view startDirectory, DirList& list);

// Sorts entries 0 to count-1 into ascending byte order.
void SortPaths(int count, PathText* entries);
// Sorts the entries of `list` by their order paths (`orderAt[i]` within
// `orderText` for entry i): the same paths with every component under the
// name its directory orders it by (DirEntry::orderName where it has one),
// compared byte by byte as blank-padded texts, ties by the paths
// themselves. For paths of 8.3 names alone this is the byte order.
void SortPaths(DirList& list, std::string_view orderText, const std::vector<DirPath>& orderAt);

// The line that names a directory that cannot be read, in `language`.
std::string DirectoryCannotBeReadLine(Language language, std::string_view path);
// Writes that note on the console device, with the host's path of the
// directory when the console shows host paths, and why in parentheses
// where `status` is that of a disk image or archive that tells.
void WriteDirectoryCannotBeRead(Console& console, Language language, std::string_view path,
                                int status = kStatusOk);

}  // namespace velor

#endif  // VELOR_SEARCH_SUBDIRECTORIES_H_
