// Font repair: copies of documents in which the identifiers of fonts that
// are not installed (or that the user's table names) are replaced. The
// structure reader gives every place of an identifier in the structures it
// verified (docscan/structure_reader.h); PlanRepair decides from those
// places, the block table and the byte-pattern scan's fonts whether a
// document can be changed soundly and what replaces what, and
// ApplyReplacements writes the new identifiers into the bytes at exactly
// those places. Both are pure functions over bytes; the copies themselves
// are written through the platform by the run.
#ifndef VELOR_REPORT_FONT_REPAIR_H_
#define VELOR_REPORT_FONT_REPAIR_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/language.h"
#include "docscan/document_result.h"
#include "docscan/structure_reader.h"
#include "fonts/font_catalog.h"
#include "fonts/inventory.h"

namespace velor {

// Which font replaces which: the user's table first, then the platform's
// same-face rule for fonts that are not installed.
class FontReplacements {
 public:
  // `catalog` must outlive the table.
  explicit FontReplacements(const FontCatalog& catalog) : catalog_(catalog) {}
  // A line of the user's table: `from` becomes `to`.
  void Set(std::uint16_t from, std::uint16_t to) { table_[from] = to; }
  // What replaces `from`; 0 when it stays: an identifier the table does not
  // name is replaced only when it is not installed and the platform draws
  // it in its own face with an installed font of another maker (a copy that
  // fell back to the default font would lose its face without a word).
  std::uint16_t To(std::uint16_t from) const;
  bool HasTable() const { return !table_.empty(); }

 private:
  const FontCatalog& catalog_;
  std::map<std::uint16_t, std::uint16_t> table_;
};

// Reads the user's table from `text`, one "OLD = NEW" a line: hexadecimal
// identifiers or the names of installed fonts (the font database's names
// are taken too), "#" to the end of a line a comment, blank lines
// passed over. A replacement must be installed; a symbol or ornament face
// and a text face may be mapped onto each other only when the line ends in
// "!". Returns true with `out` filled, or false with `error` saying which
// line is wrong and why (in `language`).
bool ParseFontMap(std::string_view text, const FontInventory& inventory,
                  const FontDatabaseTable& database, Language language, FontReplacements& out,
                  std::string& error);

struct RepairPlan {
  RepairRefusal refusal = RepairRefusal::kNone;
  DocumentPlaces places;
  // In the order their first place was met.
  std::vector<Replacement> replaced;
  // Fonts the byte-pattern scan found that no verified place holds.
  std::vector<std::uint16_t> unplaced;
  // Fonts to be replaced that the copy would still name outside the
  // verified places (the reason of kOutside).
  std::vector<std::uint16_t> left;
  // The copy's bytes, when it changes something and is not refused.
  std::vector<std::uint8_t> content;
  bool Changes() const { return !replaced.empty(); }
};

// Refusals the block table alone tells: compressed blocks, backup and
// duplicate blocks. kNone when the table says nothing against a copy (or
// when it cannot be read: the structure reader then says why).
RepairRefusal CheckBlockTable(const std::uint8_t* data, std::size_t size);

// Plans the repair of the document `result` describes, held whole in
// `data`: whether it can be copied, what changes, and the copy's bytes.
// The pattern scan's fonts come from `result`. `data` is not changed.
void PlanRepair(const std::uint8_t* data, std::size_t size, const DocumentResult& result,
                const FontReplacements& replacements, StructureScratch& scratch, RepairPlan& plan);

// Writes `replacements` into `data` at `places`: each place whose two bytes
// still hold its identifier and that has a replacement. Nothing else
// changes. Returns the replacements made, in the order of their first
// place.
std::vector<Replacement> ApplyReplacements(std::uint8_t* data, std::size_t size,
                                           const std::vector<FontPlace>& places,
                                           const FontReplacements& replacements);

// "1000 -> 5000 (12 places)", as the report shows a replacement.
std::string FormatReplacement(std::uint16_t from, std::uint16_t to, std::uint32_t places,
                              Language language);

// The note for a document that is not copied, after its path: why.
std::string RefusalText(const DocumentRepair& repair, Language language);

}  // namespace velor

#endif  // VELOR_REPORT_FONT_REPAIR_H_
