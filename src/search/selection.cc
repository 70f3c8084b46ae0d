#include "search/selection.h"

#include "driver/messages.h"
#include "search/wildcard.h"

namespace velor {

int CheckDirectory(Platform&, Console&, Language, std::string_view) {
  return 1;
}

FileWalk::FileWalk(Platform& platform, const PathText& startDirectory,
                   const FixedText<12>& pattern, const RunOptions& options,
                   const DateKeys& keys, const DirList& dirList)
    : platform_(platform),
      pattern_(pattern),
      options_(options),
      keys_(keys),
      dirList_(dirList),
      current_(startDirectory) {}

bool FileWalk::Next(PathText&, DirEntry&, FixedText<12>&) {
  // The walk is not built yet: it selects nothing.
  over_ = true;
  return false;
}

FixedText<80> NotFoundLine(const FixedText<12>& pattern, Language language) {
  std::string line = "\"";
  line += pattern.Full();
  line = std::string(TrimRight(line));
  line += "\" ...";
  line += FilesNotFound(language);
  return FixedText<80>(line);
}

}  // namespace velor
