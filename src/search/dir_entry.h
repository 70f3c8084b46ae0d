// FindDirEntry is the one way the file search looks at a directory: a
// find-first/find-next enumeration over a DOS path pattern that delivers one
// DirEntry per call. GetCurrentDirectory reports the default drive and its
// current directory.
#ifndef VELOR_SEARCH_DIR_ENTRY_H_
#define VELOR_SEARCH_DIR_ENTRY_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "base/fixed_text.h"
#include "platform/platform.h"

namespace velor {

struct DirEntry {
  FixedText<12> name;            // "BASE.EXT" as the search reports it
  std::int16_t isDirectory = 0;  // 1 for directories
  std::uint16_t date = 0;        // packed DOS date
  std::int32_t time = 0;         // packed DOS time, 0 to 65535
  std::uint8_t attributes = 0;
  std::uint32_t size = 0;
  // The name the directory's listing orders the entry by when that is not
  // its DOS name (the upper-cased host name of an aliased entry); empty
  // otherwise.
  std::string orderName;
};

// One call of the enumeration. With `first` set a new search of `path`
// starts; otherwise the search goes on. At the end `atEnd` is set and
// `first` and `entry` keep their values; after a delivered entry both flags
// are clear. `path` ends at its first NUL, else behind its last non-blank.
// When `status` is given it receives the status of the call: 0 for an
// entry, kStatusNotFound at the end (or for a directory without entries),
// another failure status for a directory that cannot be read. With
// `namesOnly` the search needs of a file or a directory no more than its
// name (and which of the two it is): its date, time and size may then be
// left 0.
void FindDirEntry(Platform& platform, std::string_view path, bool& first, bool& atEnd,
                  DirEntry& entry, int* status = nullptr, bool namesOnly = false);

// The default drive ("C:") and its current directory, without leading "\"
// (blank at the root).
void GetCurrentDirectory(Platform& platform, FixedText<2>& drive, PathText& directory);

}  // namespace velor

#endif  // VELOR_SEARCH_DIR_ENTRY_H_
