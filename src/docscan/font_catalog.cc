/*
 * Tells for a 16-bit font identifier whether it is installed, found only in the database or
 * unknown, and gives its name. The constructor turns both tables into direct lookups from
 * identifier to row, so no search is left at query time. The name methods must get the class
 * Classify returned for the same identifier, because they use the row without checking it for -1.
 */
#include "docscan/font_catalog.h"

#include "common/messages.h"

namespace velor {

namespace {

template <typename Table>
std::vector<std::int32_t> FirstEntries(const Table& table) {
  std::vector<std::int32_t> first(65536, -1);
  // Running from the last row to the first lets the earliest duplicate win: an identifier in rows
  // 2 and 7 ends up with 2.
  for (int i = table.count - 1; i >= 0; --i) first[table.ids[i]] = i;
  return first;
}

}  // namespace

FontCatalog::FontCatalog(const FontBufferTable& installed, const FontDatabaseTable& database)
    : installed_(installed),
      database_(database),
      firstInstalled_(FirstEntries(installed)),
      firstKnown_(FirstEntries(database)) {}

FontClass FontCatalog::Classify(std::uint16_t id) const {
  if (firstInstalled_[id] >= 0) return FontClass::kInstalled;
  if (firstKnown_[id] >= 0) return FontClass::kDatabase;
  return FontClass::kUnknown;
}

std::string_view FontCatalog::ReportName(std::uint16_t id, FontClass fontClass,
                                         Language language) const {
  switch (fontClass) {
    case FontClass::kInstalled:
      return installed_.names[firstInstalled_[id]].Full();
    case FontClass::kDatabase:
      return database_.names[firstKnown_[id]].Full();
    case FontClass::kUnknown:
      break;
  }
  return UnknownFontName(language);
}

std::string_view FontCatalog::Name(std::uint16_t id, FontClass fontClass) const {
  switch (fontClass) {
    case FontClass::kInstalled:
      return installed_.names[firstInstalled_[id]].Trimmed();
    case FontClass::kDatabase:
      return TrimRight(database_.names[firstKnown_[id]].Full().substr(1));
    case FontClass::kUnknown:
      break;
  }
  return {};
}

bool FontCatalog::DrawnAs(std::uint16_t /*id*/, DrawnFont& /*drawn*/) const { return false; }

}  // namespace velor
