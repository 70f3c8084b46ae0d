/*
 * Fills the function table on the first call of Api and repeats that outcome afterwards, a failure
 * included. A library name leads to a lookup of each symbol; without one, the linked functions are
 * used where the build has them.
 */
#include "fonts/freetype_library.h"

namespace velor {

const FreeTypeApi* FreeTypeLibrary::Api() {
  if (tried_) return loaded_ ? &api_ : nullptr;
  tried_ = true;
  if (name_ == nullptr) {
#if defined(VELOR_FREETYPE_LIBRARY)
    loaded_ = false;
#else
#define VELOR_FREETYPE_LINK(name) api_.name = &::name;
    VELOR_FREETYPE_FUNCTIONS(VELOR_FREETYPE_LINK)
#undef VELOR_FREETYPE_LINK
    loaded_ = true;
#endif
    return loaded_ ? &api_ : nullptr;
  }
  loaded_ = library_.Open(name_);
// The first missing symbol clears loaded_, which skips the remaining lookups.
#define VELOR_FREETYPE_LOAD(name)                                              \
  if (loaded_) {                                                               \
    api_.name = reinterpret_cast<decltype(api_.name)>(library_.Symbol(#name)); \
    loaded_ = api_.name != nullptr;                                            \
  }
  VELOR_FREETYPE_FUNCTIONS(VELOR_FREETYPE_LOAD)
#undef VELOR_FREETYPE_LOAD
  return loaded_ ? &api_ : nullptr;
}

}  // namespace velor
