#include "search/subdirectories.h"

#include "driver/messages.h"

namespace velor {

int CollectSubdirectories(Platform&, Console& console, Language language,
                          std::string_view, DirList& list) {
  console.WriteFree(Channel::kConsoleDevice, {GettingSubdirectories(language)});
  // The tree walk is not built yet: no subdirectories are collected.
  list.count = 0;
  return 0;
}

}  // namespace velor
