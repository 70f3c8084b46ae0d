// WriteFontListing shows a FontInventory: one font a line, sorted by
// identifier, with its maker, its whole name and where it was found; then
// the files not taken (those the system refuses and those that cannot be
// read as fonts), and the default font. As text the
// lines are in the run's language and pass through the pager; as JSON every
// line is one object ("kind": "font", "refused" or "default") with English
// values and only ASCII characters.
#ifndef VELOR_REPORT_FONT_LISTING_H_
#define VELOR_REPORT_FONT_LISTING_H_

#include <string>
#include <string_view>

#include "base/language.h"
#include "console/pager.h"
#include "console/record.h"
#include "fonts/inventory.h"

namespace velor {

// The text line of one font: the identifier in four hexadecimal digits,
// the maker, the name and the source in columns.
std::string FontListingLine(const InstalledFont& font, Language language);

// Writes the listing of `inventory`, loaded from `geosPath`, to standard
// output. Returns false when the run is to stop (a stop request at a pause
// or a failed write).
bool WriteFontListing(Console& console, LineCount& counter, bool paging, Language language,
                      std::string_view geosPath, const FontInventory& inventory, bool json);

// Names every damaged font file of `inventory` (IsDamagedFontFile) on the
// console device by its host path, in `language`, each line ended at once so
// that nothing written next on another channel joins it.
void WriteFontFileNotes(Console& console, Language language, const FontInventory& inventory);

}  // namespace velor

#endif  // VELOR_REPORT_FONT_LISTING_H_
