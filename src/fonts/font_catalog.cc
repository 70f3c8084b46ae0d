/*
 * Resolves an identifier against the inventory first and then against an index of the database
 * sorted by identifier. The constructor builds that index and the cut name fields once, and the
 * lookups only read them. ReportName and Name must be given the class that Classify returns for
 * the same identifier, because they use the result of their own lookup without testing it again.
 */
#include "fonts/font_catalog.h"

#include <algorithm>

#include "base/messages.h"

namespace velor {

namespace {

// The first entry of each identifier of `table`, sorted by identifier.
template <typename Table>
std::vector<FontCatalog::Known> FirstEntries(const Table& table) {
  std::vector<FontCatalog::Known> first;
  first.reserve(static_cast<std::size_t>(table.count > 0 ? table.count : 0));
  for (int i = 0; i < table.count; ++i) first.push_back({table.ids[i], i});
  // Equal identifiers stay in table order: the first of each is kept.
  std::stable_sort(
      first.begin(), first.end(),
      [](const FontCatalog::Known& a, const FontCatalog::Known& b) { return a.id < b.id; });
  // Keeps the first of each run of equals. Identifiers 0x5200, 0x1000, 0x1000 at entries 0, 1, 3
  // sort to 0x1000 (1), 0x1000 (3), 0x5200 (0), and entry 3 is dropped.
  first.erase(std::unique(first.begin(), first.end(),
                          [](const FontCatalog::Known& a, const FontCatalog::Known& b) {
                            return a.id == b.id;
                          }),
              first.end());
  // The reservation was for every entry, duplicates included, and the index lives as long as the
  // catalog.
  first.shrink_to_fit();
  return first;
}

}  // namespace

FontCatalog::FontCatalog(const FontInventory& installed, const FontDatabaseTable& database)
    : installed_(installed), database_(database), firstKnown_(FirstEntries(database)) {
  const std::vector<InstalledFont>& fonts = installed.fonts();
  installedFields_.reserve(fonts.size());
  for (const InstalledFont& font : fonts) {
    installedFields_.emplace_back(std::string_view(font.name).substr(0, 16));
  }
}

int FontCatalog::FirstKnown(std::uint16_t id) const {
  const auto at =
      std::lower_bound(firstKnown_.begin(), firstKnown_.end(), id,
                       [](const Known& known, std::uint16_t wanted) { return known.id < wanted; });
  // The search stops at the first identifier not below `id`, which may be a larger one or the end,
  // so both are ruled out.
  return at != firstKnown_.end() && at->id == id ? at->entry : -1;
}

FontClass FontCatalog::Classify(std::uint16_t id) const {
  if (installed_.Find(id) != nullptr) return FontClass::kInstalled;
  if (FirstKnown(id) >= 0) return FontClass::kDatabase;
  return FontClass::kUnknown;
}

std::string_view FontCatalog::ReportName(std::uint16_t id, FontClass fontClass,
                                         Language language) const {
  switch (fontClass) {
    case FontClass::kInstalled:
      // The inventory's fonts and their fields are in the same order.
      return installedFields_[static_cast<std::size_t>(installed_.Find(id) -
                                                       installed_.fonts().data())]
          .Full();
    case FontClass::kDatabase:
      return database_.names[FirstKnown(id)].Full();
    case FontClass::kUnknown:
      break;
  }
  return UnknownFontName(language);
}

std::string_view FontCatalog::Name(std::uint16_t id, FontClass fontClass) const {
  switch (fontClass) {
    case FontClass::kInstalled:
      return installed_.Find(id)->name;
    case FontClass::kDatabase:
      // "*URW Roman" padded to 17 characters loses its star and then its trailing blanks, giving
      // "URW Roman".
      return TrimRight(database_.names[FirstKnown(id)].Full().substr(1));
    case FontClass::kUnknown:
      break;
  }
  return {};
}

// `drawn` is left untouched when the result is false.
bool FontCatalog::DrawnAs(std::uint16_t id, DrawnFont& drawn) const {
  const InstalledFont* font = installed_.DrawnAs(id);
  if (font == nullptr) return false;
  drawn.id = font->id;
  drawn.name = font->name;
  drawn.sameFace = installed_.DrawnInOwnFace(id);
  return true;
}

}  // namespace velor
