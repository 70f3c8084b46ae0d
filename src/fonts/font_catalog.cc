#include "fonts/font_catalog.h"

#include "base/messages.h"

namespace velor {

namespace {

template <typename Table>
std::vector<std::int32_t> FirstEntries(const Table& table) {
  std::vector<std::int32_t> first(65536, -1);
  for (int i = table.count - 1; i >= 0; --i) first[table.ids[i]] = i;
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

FontClass FontCatalog::Classify(std::uint16_t id) const {
  if (installed_.Find(id) != nullptr) return FontClass::kInstalled;
  if (firstKnown_[id] >= 0) return FontClass::kDatabase;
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
      return database_.names[firstKnown_[id]].Full();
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
      return TrimRight(database_.names[firstKnown_[id]].Full().substr(1));
    case FontClass::kUnknown:
      break;
  }
  return {};
}

bool FontCatalog::DrawnAs(std::uint16_t id, DrawnFont& drawn) const {
  const InstalledFont* font = installed_.DrawnAs(id);
  if (font == nullptr) return false;
  drawn.id = font->id;
  drawn.name = font->name;
  drawn.sameFace = installed_.DrawnInOwnFace(id);
  return true;
}

}  // namespace velor
