#include "search/selection.h"

#include <algorithm>
#include <string>

#include "base/messages.h"
#include "search/wildcard.h"

namespace velor {

int CheckDirectory(Platform& platform, Console& console, Language language,
                   std::string_view directory) {
  std::string copy(TrimRight(directory));
  const std::size_t length = copy.size();
  // A directory that is there must also be readable: its search would
  // otherwise find nothing, and the run would report nothing found.
  const auto readable = [&] {
    bool first = true;
    bool atEnd = false;
    int status = kStatusOk;
    DirEntry entry;
    FindDirEntry(platform, std::string(copy) + "*.*", first, atEnd, entry, &status);
    if (status == kStatusOk || status == kStatusNotFound) return 1;
    const std::string_view shown =
        length > 3 ? std::string_view(copy).substr(0, length - 1) : std::string_view(copy);
    WriteDirectoryCannotBeRead(console, language, shown, status);
    // An archive named where libarchive cannot be loaded: the user is told
    // why it cannot be read.
    if (status == kArchiveUnavailable) {
      console.WriteFree(Channel::kConsoleDevice, {ArchivesNeedLibarchive(language)});
      if (!console.platform().ChannelsShareLine()) console.EndLine(Channel::kConsoleDevice);
    }
    return 0;
  };
  // A drive root is taken without a look for its entry.
  if (length == 3) return readable();
  // A directory too long for the walk's path fields is refused whole; it is
  // never cut into another one. Otherwise the directory's own entry is
  // searched for in its parent.
  const std::string whole = copy;
  if (length > 0) copy[length - 1] = ' ';
  if (length > 0 && length + kWalkReserve <= kPathWidth) {
    bool first = true;
    bool atEnd = false;
    DirEntry entry;
    bool found = false;
    for (;;) {
      FindDirEntry(platform, copy, first, atEnd, entry);
      if (atEnd) break;
      if (entry.isDirectory == 1) {
        found = true;
        break;
      }
    }
    if (found) {
      copy = whole;
      return readable();
    }
  }
  console.Write(Channel::kConsole, Record());
  console.Write(Channel::kConsole, Record().Text(" ").Text(IllegalPathName(language)));
  console.Write(Channel::kConsole, Record().Text(" (\"").Text(copy).Text("\")"));
  return 0;
}

FileWalk::FileWalk(Platform& platform, const PathText& startDirectory, const FixedText<12>& pattern,
                   const RunOptions& options, const DateKeys& keys, const DirList& dirList,
                   std::string_view hostPattern)
    : platform_(platform),
      pattern_(pattern),
      hostPattern_(hostPattern),
      options_(options),
      keys_(keys),
      dirList_(dirList) {
  directories_[0] = startDirectory;
  searchSpec_.reserve(kPathWidth + 4);
  searchSpec_.assign(directories_[0].Trimmed());
  searchSpec_ += "*.*";
}

bool FileWalk::PassesDates(const DirEntry& entry) const {
  const std::int64_t key = FileKey(entry.date, entry.time);
  if (options_.after.set || options_.before.set) {
    if (options_.after.set && key < keys_.after) return false;
    if (options_.before.set && key > keys_.before) return false;
    return true;
  }
  if (options_.on.set) {
    // An on bound without a time takes the whole day.
    const std::int64_t onKey = options_.on.time < 0 ? FileKey(entry.date, 0) : key;
    return onKey == keys_.on;
  }
  return true;
}

bool FileWalk::Next(PathText& directory, DirEntry& entry, FixedText<12>& displayName) {
  if (over_) return false;
  for (;;) {
    if (aheadCount_ == 0) FillAhead();
    if (aheadCount_ == 0) {
      over_ = true;
      return false;
    }
    const Selected& next = ahead_[aheadFirst_];
    aheadFirst_ = (aheadFirst_ + 1) % kAhead;
    --aheadCount_;
    const PathText& itsDirectory = directories_[next.generation % 2];
    if (next.unreadable) {
      // A directory that could not be read: counted, and named (in its
      // turn, after the files before it) unless the collection named it
      // already.
      ++unreadable_;
      const std::string_view path = WithoutBackslash(itsDirectory);
      const auto& named = dirList_.unreadablePaths;
      if (std::find(named.begin(), named.end(), path) == named.end()) {
        unreadablePaths_.emplace_back(path);
        unreadableStatuses_.push_back(next.status);
        if (console_ != nullptr) {
          WriteDirectoryCannotBeRead(*console_, language_, path, next.status);
          ++noticeLines_;
        }
      }
      continue;
    }
    entry = next.entry;
    displayName = next.displayName;
    directory.Set(itsDirectory.Trimmed());
    // The files after this one are announced before it is read, so that
    // the platform can read them meanwhile: always kAhead of them, each as
    // early as the room allows, since reading one takes the platform about
    // as long as the program takes for a few small documents.
    FillAhead();
    return true;
  }
}

void FileWalk::FillAhead() {
  // A file's date is needed only for a date bound that can keep a file out
  // (without bounds every date is after the zero date).
  const bool namesOnly = !options_.before.set && !options_.on.set &&
                         (!options_.after.set || keys_.after <= FileKey(0, 0));
  while (aheadCount_ < kAhead) {
    if (atEnd_) {
      // On to the next directory of the table, while no file of the one
      // before the current directory still waits: the files handed over
      // come from at most two directories, the one searched and the one
      // before it.
      if (!options_.subdirectories || position_ >= dirList_.count) return;
      for (std::size_t i = 0; i < aheadCount_; ++i) {
        if (ahead_[(aheadFirst_ + i) % kAhead].generation != generation_) return;
      }
      ++generation_;
      PathText& current = directories_[generation_ % 2];
      const std::string_view next = dirList_.Path(position_++);
      current.Set(next);
      if (next.empty() || next.back() != '\\') current.SetAt(next.size() + 1, '\\');
      searchSpec_.assign(current.Trimmed());
      searchSpec_ += "*.*";
      first_ = true;
      atEnd_ = false;
    }
    const bool firstCall = first_;
    int status = kStatusOk;
    Selected& slot = ahead_[(aheadFirst_ + aheadCount_) % kAhead];
    DirEntry& entry = slot.entry;
    FindDirEntry(platform_, searchSpec_, first_, atEnd_, entry, &status, namesOnly);
    if (atEnd_) {
      if (firstCall && status != kStatusOk && status != kStatusNotFound) {
        slot.unreadable = true;
        slot.status = status;
        slot.generation = generation_;
        ++aheadCount_;
      }
      continue;
    }
    if (entry.isDirectory == 1) continue;
    if (!Selects(entry)) continue;
    ++nameMatches_;
    if (!PassesDates(entry)) continue;
    FixedText<12>& displayName = slot.displayName;
    displayName = entry.name;
    if (entry.name.Trimmed().find('.') == std::string_view::npos) {
      displayName.SetAt(entry.name.Length() + 1, '.');
    }
    slot.unreadable = false;
    slot.generation = generation_;
    ++aheadCount_;
    // The path as the reader of the file will name it.
    announced_.assign(directories_[generation_ % 2].Trimmed());
    announced_.append(displayName.Trimmed());
    platform_.ExpectRead(announced_);
  }
}

std::string_view FileWalk::WithoutBackslash(const PathText& directory) {
  std::string_view path = directory.Trimmed();
  if (path.size() > 3 && path.back() == '\\') path.remove_suffix(1);
  return path;
}

void FileWalk::NameUnreadableOn(Console& console, Language language) {
  console_ = &console;
  language_ = language;
}

bool FileWalk::Selects(const DirEntry& entry) const {
  // A long pattern is no DOS pattern: every name is taken as the user sees
  // it on disk, an 8.3 name by its DOS name (its host name upper-cased).
  if (hostPattern_.size() > 12) {
    return MatchHostName(hostPattern_, entry.orderName.empty() ? entry.name.Trimmed()
                                                               : std::string_view(entry.orderName));
  }
  if (MatchFileName(pattern_, entry.name) == 0) return true;
  // A long-named file is also selected by its host name, which is what the
  // user typed the pattern for; an 8.3 name is selected by its DOS name
  // alone, as before.
  return !hostPattern_.empty() && !entry.orderName.empty() &&
         MatchHostName(hostPattern_, entry.orderName);
}

std::string LongNotFoundLine(std::string_view pattern, Language language) {
  std::string line = "\"";
  line.append(pattern);
  line.append("\" ...");
  line.append(FilesNotFound(language));
  return line;
}

FixedText<80> NotFoundLine(const FixedText<12>& pattern, Language language) {
  FixedText<80> line;
  line.SetAt(1, '"');
  for (std::size_t k = 1; k <= 12; ++k) line.SetAt(k + 1, pattern.At(k));
  std::size_t end = line.Length();
  const auto append = [&](std::string_view text) {
    for (const char c : text) line.SetAt(++end, c);
  };
  append("\" ...");
  append(FilesNotFound(language));
  return line;
}

}  // namespace velor
