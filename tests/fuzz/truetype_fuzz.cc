// Fuzzes the TrueType side of the font inventory: the input is a file of
// the TrueType directory. FreeType reads it twice with the same facts; a
// font the system takes has a family and a style name and an identifier
// of the TrueType maker (from [FontMapping] when GEOS.INI maps the family,
// else from its group and name hash); a refused one has the first reason
// of the system's order. The same file twice in USERDATA\FONT\TTF\ and
// once in FONT\TTF\ of an installation with one font file gives the same
// verdict three times: the font once, named by a file of the first
// directory, the same reason for every file, or a notice for each, and the
// font file is always kept, so that no file FreeType cannot read ends the
// loading.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/record.h"
#include "fonts/font_maker.h"
#include "fonts/freetype_library.h"
#include "fonts/geos_ini.h"
#include "fonts/inventory.h"
#include "fonts/truetype_facts.h"
#include "fonts/truetype_font.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/inventory_checks.h"
#include "support/font_fixture.h"
#include "support/test_platform.h"

namespace velor::fuzz {
namespace {

bool SameFacts(const TrueTypeFacts& a, const TrueTypeFacts& b) {
  if (a.hasOs2 != b.hasOs2 || a.os2Version != b.os2Version || a.familyClass != b.familyClass ||
      a.maxPoints != b.maxPoints || a.numGlyphs != b.numGlyphs ||
      a.hasUnicodeMap != b.hasUnicodeMap || a.names.size() != b.names.size()) {
    return false;
  }
  for (int i = 0; i < 10; ++i) {
    if (a.panose[i] != b.panose[i]) return false;
  }
  for (std::size_t i = 0; i < a.names.size(); ++i) {
    const TrueTypeName& x = a.names[i];
    const TrueTypeName& y = b.names[i];
    if (x.platform != y.platform || x.encoding != y.encoding || x.language != y.language ||
        x.nameId != y.nameId || x.bytes != y.bytes) {
      return false;
    }
  }
  return true;
}

std::uint32_t Big32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// The GEOS.INI line that maps `family`, when the family can be written as
// a key at all: on one line, without "=", not taken for a comment or a
// section, with something left once blanks are gone.
std::optional<std::string> MappingLine(const std::string& family, std::uint16_t value) {
  if (family.find_first_of("\r\n=") != std::string::npos) return std::nullopt;
  if (GeosIni::KeyForm(family).empty() || family.size() > 900) return std::nullopt;
  const std::size_t first = family.find_first_not_of(" \t");
  if (family[first] == ';' || family[first] == '[') return std::nullopt;
  return family + " = " + std::to_string(value) + "\r\n";
}

}  // namespace
}  // namespace velor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velor;
  using namespace velor::fuzz;

  const TrueTypeFileKind kind = CheckTrueTypeFile(data, size);
  const std::uint32_t tag = size >= 4 ? Big32(data) : 0;
  const bool fontTag =
      tag == 0x00010000 || tag == 0x74727565 || tag == 0x4F54544F || tag == 0x74746366;
  // Only the first four bytes tell a font file from another file.
  FUZZ_CHECK(fontTag == (kind != TrueTypeFileKind::kNotTrueType));
  if (fontTag && size < 12) FUZZ_CHECK(kind == TrueTypeFileKind::kDamaged);
  if (size >= 12 && (tag == 0x4F54544F || tag == 0x74746366)) {
    FUZZ_CHECK(kind == TrueTypeFileKind::kNoOutlines);
  }
  if (kind == TrueTypeFileKind::kTrueType) {
    FUZZ_CHECK(Big32(data) == 0x00010000 || Big32(data) == 0x74727565);
  }

  // FreeType reads whatever it is given, the same way every time.
  static FreeTypeLibrary library;
  const FreeTypeApi* api = library.Api();
  FUZZ_CHECK(api != nullptr);
  TrueTypeFacts facts;
  const int status = ReadTrueTypeFacts(*api, data, size, facts);
  FUZZ_CHECK(status == 0 || status == kTrueTypeUnreadable);
  TrueTypeFacts again;
  FUZZ_CHECK(ReadTrueTypeFacts(*api, data, size, again) == status);
  FUZZ_CHECK(status != 0 || SameFacts(facts, again));
  for (const TrueTypeName& name : facts.names) FUZZ_CHECK(name.nameId == 1 || name.nameId == 2);

  const bool readable = kind == TrueTypeFileKind::kTrueType && status == 0;
  std::optional<RefusalReason> refusal;
  std::string family;
  GeosIni ini;
  std::uint16_t id = 0;
  // A family mapped by GEOS.INI on every other input, when it can be.
  const auto mappedValue = static_cast<std::uint16_t>(size * 40503u);
  std::optional<std::string> mapping;
  if (readable) {
    refusal = TrueTypeRefusal(facts);
    const std::optional<std::string> familyName = TrueTypeNameOf(facts, 1);
    const std::optional<std::string> styleName = TrueTypeNameOf(facts, 2);
    for (const auto& name : {familyName, styleName}) {
      if (name) FUZZ_CHECK(name->find('\0') == std::string::npos);
    }
    // The reasons in the system's order.
    std::optional<RefusalReason> first;
    if (!facts.hasOs2 || facts.os2Version < 2) {
      first = RefusalReason::kOs2Table;
    } else if (facts.maxPoints > 750) {
      first = RefusalReason::kTooManyPoints;
    } else if (facts.numGlyphs > 2000) {
      first = RefusalReason::kTooManyGlyphs;
    } else if (!facts.hasUnicodeMap) {
      first = RefusalReason::kNoCharacterMap;
    } else if (!familyName) {
      first = RefusalReason::kNoFamilyName;
    } else if (!styleName) {
      first = RefusalReason::kNoStyleName;
    }
    FUZZ_CHECK(refusal == first);

    if (!refusal) {
      family = *familyName;
      const std::uint16_t generated = TrueTypeFontId(family, facts, ini);
      const std::uint16_t group = generated & 0x0E00;
      const std::uint16_t hash = generated & 0x01FF;
      FUZZ_CHECK((generated & 0xF000) == kMakerTrueType);
      FUZZ_CHECK(group == TrueTypeGroup(facts));
      FUZZ_CHECK(group != 0x0C00);
      FUZZ_CHECK(hash == TrueTypeNameHash(family) && hash >= 15 && hash < 15 + 0x1F0);
      id = generated;
      if (size % 2 == 1) mapping = MappingLine(family, mappedValue);
      if (mapping) {
        ini.Feed("[FontMapping]\r\n" + *mapping);
        ini.Finish();
        id = TrueTypeFontId(family, facts, ini);
        FUZZ_CHECK(id == (kMakerTrueType | (mappedValue & 0x0FFF)));
      }
    }
  }

  const testing::TempDir& dir = WorkDirectory({"GEO/USERDATA/FONT/TTF", "GEO/FONT/TTF"});
  WriteInput(dir, "GEO/USERDATA/FONT/TTF/A.TTF", AsText(data, size));
  WriteInput(dir, "GEO/USERDATA/FONT/TTF/B.TTF", AsText(data, size));
  WriteInput(dir, "GEO/FONT/TTF/C.TTF", AsText(data, size));
  WriteInput(dir, "GEO/USERDATA/FONT/BERKELEY.FNT", testing::FontFileBytes(0x0202, 0, "Berkeley"));
  WriteInput(dir, "GEO/GEOS.INI", mapping ? "[FontMapping]\r\n" + *mapping : std::string());

  testing::TestPlatform platform(dir.path());
  FontInventory inventory;
  LoadInstallation(platform, inventory);
  FUZZ_CHECK(platform.console.empty());
  const std::vector<InstalledFont>& fonts = inventory.fonts();
  const std::vector<RefusedFont>& refused = inventory.refused();
  FUZZ_CHECK(!fonts.empty() && fonts[0].id == 0x0202 && fonts[0].source == "BERKELEY.FNT");
  if (kind == TrueTypeFileKind::kNoOutlines || (readable && refusal)) {
    const RefusalReason reason =
        kind == TrueTypeFileKind::kNoOutlines ? RefusalReason::kNoOutlines : *refusal;
    FUZZ_CHECK(fonts.size() == 1);
    FUZZ_CHECK(refused.size() == 3);
    for (const RefusedFont& file : refused) FUZZ_CHECK(file.reason == reason);
    FUZZ_CHECK(refused[0].source != refused[1].source);
    for (int i = 0; i < 2; ++i)
      FUZZ_CHECK(refused[i].source == "A.TTF" || refused[i].source == "B.TTF");
    FUZZ_CHECK(refused[2].source == "C.TTF");
    FUZZ_CHECK(platform.device.empty());
  } else if (readable) {
    FUZZ_CHECK(fonts.size() == 2 && refused.empty());
    const InstalledFont& font = fonts[1];
    FUZZ_CHECK(font.id == id && font.id >= 0x5000 && font.id <= 0x5FFF);
    FUZZ_CHECK(font.maker == kMakerTrueType);
    FUZZ_CHECK(font.name == family);
    FUZZ_CHECK(font.source == "A.TTF" || font.source == "B.TTF");
    FUZZ_CHECK(font.kind == FontSource::kTrueType);
    FUZZ_CHECK(platform.device.empty());
  } else {
    // No file is read as a font: named as they are, each is a damaged font
    // file and gets its notice.
    FUZZ_CHECK(fonts.size() == 1 && refused.size() == 3);
    for (const RefusedFont& file : refused) FUZZ_CHECK(file.reason == RefusalReason::kDamaged);
    for (const char* name : {"/TTF/A.TTF\r\n", "/TTF/B.TTF\r\n", "/TTF/C.TTF\r\n"}) {
      FUZZ_CHECK(platform.device.find(name) != std::string::npos);
    }
  }
  CheckInventory(inventory);
  CheckListing(dir.path(), inventory);
  return 0;
}
