/*
 * Looks up the archive functions by name into one table, which is handed out only when all were
 * found.
 */
#include "containers/archive_library.h"

namespace velor {

const ArchiveApi* ArchiveLibrary::Api() {
  if (!tried_) {
    tried_ = true;
    loaded_ = library_.Open(name_);
// The first missing symbol clears loaded_, so the later look-ups are skipped and every call
// returns nullptr.
#define VELOR_ARCHIVE_LOAD(name)                                               \
  if (loaded_) {                                                               \
    api_.name = reinterpret_cast<decltype(api_.name)>(library_.Symbol(#name)); \
    loaded_ = api_.name != nullptr;                                            \
  }
    VELOR_ARCHIVE_FUNCTIONS(VELOR_ARCHIVE_LOAD)
#undef VELOR_ARCHIVE_LOAD
  }
  return loaded_ ? &api_ : nullptr;
}

}  // namespace velor
