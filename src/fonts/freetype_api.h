// The FreeType functions ReadTrueTypeFacts calls, as a table of pointers.
// Where the build finds FreeType as a shared library, the program loads it
// while it reads an installation's TrueType files and unloads it after
// (src/fonts/freetype_library.h): the library and those it needs (on
// Debian PNG, zlib and Brotli, about 1 MiB of a run's memory) are not
// mapped while the documents are read. A build that links FreeType (the
// Windows program) fills the table with the linked functions.
#ifndef VELOR_FONTS_FREETYPE_API_H_
#define VELOR_FONTS_FREETYPE_API_H_

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_TABLES_H

namespace velor {

// Every function of the table, for the code that fills it.
#define VELOR_FREETYPE_FUNCTIONS(X) \
  X(FT_Done_Face)                   \
  X(FT_Done_FreeType)               \
  X(FT_Get_Sfnt_Name)               \
  X(FT_Get_Sfnt_Name_Count)         \
  X(FT_Get_Sfnt_Table)              \
  X(FT_Init_FreeType)               \
  X(FT_Load_Sfnt_Table)             \
  X(FT_New_Memory_Face)

struct FreeTypeApi {
#define VELOR_FREETYPE_MEMBER(name) decltype(&::name) name = nullptr;
  VELOR_FREETYPE_FUNCTIONS(VELOR_FREETYPE_MEMBER)
#undef VELOR_FREETYPE_MEMBER
};

}  // namespace velor

#endif  // VELOR_FONTS_FREETYPE_API_H_
