// The start directory check and the file selection: CheckDirectory refuses
// a start directory that cannot be searched; FileWalk hands over, one at a
// time, every file of the start directory and then of each DirList
// directory whose name matches the pattern and whose date passes the
// filter; NotFoundLine is written when no document was reported.
#ifndef VELOR_SEARCH_SELECTION_H_
#define VELOR_SEARCH_SELECTION_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/fixed_text.h"
#include "base/language.h"
#include "cmdline/date_time.h"
#include "cmdline/options.h"
#include "console/record.h"
#include "platform/platform.h"
#include "search/dir_entry.h"
#include "search/subdirectories.h"

namespace velor {

// Room a directory path leaves in a path field for "\", a name and "*.*".
inline constexpr std::size_t kWalkReserve = 16;

// 1 when `directory` (ending in "\") can be searched: a drive root such as
// C:\, or a path whose last component names a directory, that can be read.
// A directory that is not there: writes an empty record, the message and
// the path in quotes (its final "\" shown as a blank) on the console and
// returns 0. A directory that is there but cannot be read: names it on the
// console device ("Directory cannot be read: ...") and returns 0. A
// directory too long for the walk's path fields is refused whole.
int CheckDirectory(Platform& platform, Console& console, Language language,
                   std::string_view directory);

// The walk over the selected files: the start directory in directory
// order, then, with the subdirectory switch, each DirList directory in
// table order. The per-file work between two calls of Next may open files
// but must not start a directory search of its own. The walk searches a few
// selected files ahead of the one it hands over (from at most two
// directories, the one searched and the one before it) and announces each
// to the platform as a file soon read, in the order it hands them over.
class FileWalk {
 public:
  // `hostPattern` is FileSpec::hostPattern: a long-named file whose host
  // name it matches is selected too, and a pattern longer than 12
  // characters selects by host names alone (`pattern` is then not used).
  FileWalk(Platform& platform, const PathText& startDirectory, const FixedText<12>& pattern,
           const RunOptions& options, const DateKeys& keys, const DirList& dirList,
           std::string_view hostPattern = {});

  // Delivers the next selected file: its directory (ending in "\"), its
  // entry and its display name (the name, with a dot behind a name without
  // extension). False when the walk is over.
  bool Next(PathText& directory, DirEntry& entry, FixedText<12>& displayName);

  // From now on a directory of the walk that cannot be read is named on the
  // console device of `console` in `language` (unless the collection of
  // `dirList` named it already); without this call it is only counted.
  void NameUnreadableOn(Console& console, Language language);

  // Directories the walk could not read so far, and the notice lines it
  // wrote for them.
  int unreadable() const { return unreadable_; }
  int noticeLines() const { return noticeLines_; }
  // The directories of the walk that could not be read and that the
  // collection of `dirList` had not named (without their final "\").
  const std::vector<std::string>& unreadablePaths() const { return unreadablePaths_; }
  // Why each of them cannot be read (the platform's status).
  const std::vector<int>& unreadableStatuses() const { return unreadableStatuses_; }
  // Files searched so far whose name matches the pattern, whatever their
  // date: 0 after the walk when the pattern names nothing there.
  std::uint64_t nameMatches() const { return nameMatches_; }

 private:
  // `directory` without its final "\" (a root keeps it).
  static std::string_view WithoutBackslash(const PathText& directory);
  // True when the entry's date and time pass the bounds.
  bool PassesDates(const DirEntry& entry) const;
  // Searches on until kAhead selected files wait or the walk is over, and
  // announces each file to the platform.
  void FillAhead();

  // Selected files not yet handed over, and directories that could not be
  // read, to be named in their turn.
  static constexpr std::size_t kAhead = 6;
  struct Selected {
    DirEntry entry;
    FixedText<12> displayName;
    bool unreadable = false;  // no file: its directory could not be read
    int status = 0;           // why, for an unreadable directory
    int generation = 0;       // the directory it is in, counted from 0
  };

  Platform& platform_;
  const FixedText<12>& pattern_;
  std::string hostPattern_;
  // True when the entry's name or host name matches the pattern.
  bool Selects(const DirEntry& entry) const;
  const RunOptions& options_;
  DateKeys keys_;
  const DirList& dirList_;
  // The directory searched (generation_) and the one before it, each at
  // its generation modulo 2.
  PathText directories_[2];
  int generation_ = 0;
  std::string searchSpec_;  // the current directory and "*.*"
  bool first_ = true;
  bool atEnd_ = false;
  bool over_ = false;
  Selected ahead_[kAhead];
  std::size_t aheadFirst_ = 0;
  std::size_t aheadCount_ = 0;
  std::string announced_;  // room for the path of an announced file
  int position_ = 0;       // DirList entries entered so far
  Console* console_ = nullptr;
  Language language_ = DefaultLanguage();
  int unreadable_ = 0;
  int noticeLines_ = 0;
  std::vector<std::string> unreadablePaths_;
  std::vector<int> unreadableStatuses_;
  std::uint64_t nameMatches_ = 0;
};

// "\"PATTERN\" ...GWE-File(s) not found!" in `language`.
FixedText<80> NotFoundLine(const FixedText<12>& pattern, Language language);
// The same line for a pattern longer than 12 characters, shown whole.
std::string LongNotFoundLine(std::string_view pattern, Language language);

}  // namespace velor

#endif  // VELOR_SEARCH_SELECTION_H_
