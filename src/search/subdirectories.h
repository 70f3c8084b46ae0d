// CollectSubdirectories gathers the whole directory tree below the start
// directory, breadth-first, into the DirList table and sorts it byte by
// byte, so that the file walk can visit the directories in a fixed order.
#ifndef VELOR_SEARCH_SUBDIRECTORIES_H_
#define VELOR_SEARCH_SUBDIRECTORIES_H_

#include <string_view>

#include "console/fixed_text.h"
#include "console/record.h"
#include "driver/language.h"
#include "platform/platform.h"

namespace velor {

// The DirList work table: `capacity` paths ("C:\DOCS\SUB", never ending in
// "\"), entries 0 to count-1 valid.
struct DirList {
  PathText* entries = nullptr;
  int capacity = 0;
  int count = 0;
};

// Writes the progress line on the console device in `language`, fills
// `list` and returns the number of directories collected.
int CollectSubdirectories(Platform& platform, Console& console,
                          Language language, std::string_view startDirectory,
                          DirList& list);

}  // namespace velor

#endif  // VELOR_SEARCH_SUBDIRECTORIES_H_
