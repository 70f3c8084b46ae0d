// FontCatalog answers, for any font identifier, how the report names it:
// installed in GeoWorks, known from the font database, or unknown, with the
// name each output shows and what the system draws in place of a font that
// is not installed. It is built once per run, after the installed fonts and
// the database are loaded, and answers every question in constant time.
#ifndef VELOR_FONTS_FONT_CATALOG_H_
#define VELOR_FONTS_FONT_CATALOG_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/language.h"
#include "docscan/document_result.h"
#include "fonts/font_tables.h"
#include "fonts/inventory.h"

namespace velor {

// A font the system draws instead of another.
struct DrawnFont {
  std::uint16_t id = 0;
  std::string_view name;
  // Drawn in the font's own face (a font of another maker with the same
  // face), not the default font standing in for it.
  bool sameFace = false;
};

class FontCatalog final : public FontClassifier {
 public:
  // Both must outlive the catalog and not change.
  FontCatalog(const FontInventory& installed, const FontDatabaseTable& database);

  FontClass Classify(std::uint16_t id) const override;

  // The name field of the text report: the installed font's first 16
  // characters,
  // the database's 17 ("*" and the name), or the unknown field of
  // `language`.
  std::string_view ReportName(std::uint16_t id, FontClass fontClass, Language language) const;

  // The whole name without padding (and without the database's "*"); empty
  // for an unknown font.
  std::string_view Name(std::uint16_t id, FontClass fontClass) const;

  // What the system draws for `id`, which is not installed; false when
  // nothing can be said.
  bool DrawnAs(std::uint16_t id, DrawnFont& drawn) const;

  // An identifier of the database and its first entry.
  struct Known {
    std::uint16_t id;
    int entry;
  };

 private:
  // The first database entry of `id`, or -1.
  int FirstKnown(std::uint16_t id) const;

  const FontInventory& installed_;
  const FontDatabaseTable& database_;
  // The report's name field of every installed font, in the inventory's
  // order, and the first database entry of each identifier the database
  // has, sorted by identifier (a table of all 65,536 would take 256 KiB of
  // every run's memory).
  std::vector<FixedText<16>> installedFields_;
  std::vector<Known> firstKnown_;
};

}  // namespace velor

#endif  // VELOR_FONTS_FONT_CATALOG_H_
