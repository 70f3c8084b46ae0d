// The FreeType side of ReadTrueTypeFacts.
#include <ft2build.h>
#include FT_TRUETYPE_TAGS_H

#include <vector>

#include "fonts/freetype_api.h"
#include "fonts/truetype_facts.h"

namespace velor {

namespace {

// Owns a library and a face for the length of one reading.
struct FreeTypeSession {
  explicit FreeTypeSession(const FreeTypeApi& ft) : api(ft) {}
  // The face goes first, because FT_Done_FreeType also destroys the faces still open in its
  // library and would leave this handle dangling.
  ~FreeTypeSession() {
    if (face != nullptr) api.FT_Done_Face(face);
    if (library != nullptr) api.FT_Done_FreeType(library);
  }
  // A copy would hold the same handles and release them a second time.
  FreeTypeSession(const FreeTypeSession&) = delete;
  FreeTypeSession& operator=(const FreeTypeSession&) = delete;
  const FreeTypeApi& api;
  // Null until FreeType fills them, so that a return after a failed start releases nothing that
  // was not opened.
  FT_Library library = nullptr;
  FT_Face face = nullptr;
};

// True when the file's own character map table has a subtable for
// platform 3, encoding 1. FreeType's list of character maps cannot tell: it
// makes up a Unicode map from the glyph names of a font that has none.
bool HasUnicodeMap(const FreeTypeApi& api, FT_Face face) {
  FT_ULong length = 0;
  // With a null buffer and a length of 0, FreeType stores the size of the table in `length`. The
  // header takes four bytes, so word(2) below is within the table.
  if (api.FT_Load_Sfnt_Table(face, TTAG_cmap, 0, nullptr, &length) != 0 || length < 4) return false;
  std::vector<FT_Byte> table(length);
  if (api.FT_Load_Sfnt_Table(face, TTAG_cmap, 0, table.data(), &length) != 0) return false;
  const auto word = [&](std::size_t at) {
    return static_cast<std::uint16_t>(table[at] << 8 | table[at + 1]);
  };
  const std::size_t subtables = word(2);
  // Stops at the last whole record even when the count promises more: a table of 20 bytes has room
  // for the records at 4 and 12, but not for one at 20.
  for (std::size_t i = 0; i < subtables && 4 + 8 * i + 8 <= table.size(); ++i) {
    const std::size_t record = 4 + 8 * i;
    const std::uint32_t offset =
        static_cast<std::uint32_t>(word(record + 4)) << 16 | word(record + 6);
    if (word(record) == 3 && word(record + 2) == 1 && offset < table.size()) return true;
  }
  return false;
}

}  // namespace

int ReadTrueTypeFacts(const FreeTypeApi& api, const std::uint8_t* data, std::size_t size,
                      TrueTypeFacts& facts) {
  // Clears what an earlier reading left, so a failure leaves the default values.
  facts = TrueTypeFacts();
  FreeTypeSession session(api);
  if (api.FT_Init_FreeType(&session.library) != 0) return kTrueTypeUnreadable;
  // FreeType does not copy the bytes, so `data` has to last until the session closes the face at
  // the end of this function.
  if (api.FT_New_Memory_Face(session.library, data, static_cast<FT_Long>(size), 0, &session.face) !=
          0 ||
      !FT_IS_SFNT(session.face)) {
    return kTrueTypeUnreadable;
  }
  FT_Face face = session.face;

  // The table belongs to the face and is null when the font has none, so its values are copied out
  // while the session is open.
  if (const auto* os2 = static_cast<const TT_OS2*>(api.FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
    facts.hasOs2 = true;
    facts.os2Version = os2->version;
    for (int i = 0; i < 10; ++i) facts.panose[i] = os2->panose[i];
    facts.familyClass = os2->sFamilyClass;
  }
  if (const auto* maxp =
          static_cast<const TT_MaxProfile*>(api.FT_Get_Sfnt_Table(face, FT_SFNT_MAXP))) {
    facts.maxPoints = maxp->maxPoints;
    facts.numGlyphs = maxp->numGlyphs;
  } else {
    // Without a maxp table maxPoints stays 0, which passes the point limit.
    facts.numGlyphs = static_cast<std::uint16_t>(face->num_glyphs);
  }
  facts.hasUnicodeMap = HasUnicodeMap(api, face);
  const FT_UInt count = api.FT_Get_Sfnt_Name_Count(face);
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName name;
    if (api.FT_Get_Sfnt_Name(face, i, &name) != 0) continue;
    if (name.name_id != 1 && name.name_id != 2) continue;
    TrueTypeName record;
    record.platform = name.platform_id;
    record.encoding = name.encoding_id;
    record.language = name.language_id;
    record.nameId = name.name_id;
    if (name.string != nullptr) {
      // The string has no terminating zero and belongs to the face, so it is copied by its length.
      record.bytes.assign(reinterpret_cast<const char*>(name.string), name.string_len);
    }
    facts.names.push_back(std::move(record));
  }
  return 0;
}

}  // namespace velor
