// FreeType for the length of one loading of an installation's fonts: a
// FreeTypeLibrary loads the shared library the first time its functions
// are asked for and unloads it when it ends, so that a run maps FreeType
// only while it reads TrueType files. Where the build links FreeType
// (VELOR_FREETYPE_LIBRARY undefined), the functions are the linked ones.
#ifndef VELOR_FONTS_FREETYPE_LIBRARY_H_
#define VELOR_FONTS_FREETYPE_LIBRARY_H_

#include "fonts/freetype_api.h"
#include "platform/shared_library.h"

namespace velor {

#if defined(VELOR_FREETYPE_LIBRARY)
inline constexpr const char* kFreeTypeLibrary = VELOR_FREETYPE_LIBRARY;
#else
inline constexpr const char* kFreeTypeLibrary = nullptr;
#endif

class FreeTypeLibrary {
 public:
  // The library by the loader's name for it ("libfreetype.so.6"), the one
  // the build found unless told otherwise; nullptr for the linked one.
  explicit FreeTypeLibrary(const char* name = kFreeTypeLibrary) : name_(name) {}

  // The library's functions, loaded on the first call; nullptr when the
  // library cannot be loaded or lacks one of them (asked only once).
  const FreeTypeApi* Api();

 private:
  const char* name_;
  bool tried_ = false;
  bool loaded_ = false;
  SharedLibrary library_;
  FreeTypeApi api_;
};

}  // namespace velor

#endif  // VELOR_FONTS_FREETYPE_LIBRARY_H_
