// CollectSubdirectories gathers the whole directory tree below the start
// directory, breadth-first, into the DirList table and sorts it byte by
// byte, so that the file walk can visit the directories in a fixed order.
// A directory reached a second time (through a link) is collected once, so
// that a tree with a link loop ends. Directories that do not fit the table,
// or whose path would not fit a path field, are left out, and a notice on
// the console device says so.
#ifndef VELOR_SEARCH_SUBDIRECTORIES_H_
#define VELOR_SEARCH_SUBDIRECTORIES_H_

#include <cstddef>
#include <string_view>

#include "console/fixed_text.h"
#include "console/record.h"
#include "common/language.h"
#include "platform/platform.h"

namespace velor {

// Longest directory path the table takes: a "\" and a 12-character name
// must still fit behind it in a path field.
inline constexpr std::size_t kMaxDirectoryPath = kPathWidth - 13;

// The DirList work table: `capacity` paths ("C:\DOCS\SUB", never ending in
// "\"), entries 0 to count-1 valid, sorted byte by byte.
struct DirList {
  PathText* entries = nullptr;
  int capacity = 0;
  int count = 0;
  int leftOut = 0;      // directories found when the table was full
  int tooLong = 0;      // directories whose path is longer than kMaxDirectoryPath
  int noticeLines = 0;  // lines the collection wrote besides its progress line
};

// Writes the progress line on the console device in `language`, fills
// `list` from the tree below `startDirectory` (which may end in "\"), writes
// a notice for each kind of directory left out, and returns the number of
// directories collected.
int CollectSubdirectories(Platform& platform, Console& console, Language language,
                          std::string_view startDirectory, DirList& list);

// Sorts entries 0 to count-1 into ascending byte order.
void SortPaths(int count, PathText* entries);

}  // namespace velor

#endif  // VELOR_SEARCH_SUBDIRECTORIES_H_
