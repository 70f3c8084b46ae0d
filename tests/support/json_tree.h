// The JSON Lines objects built as nlohmann::json trees and dumped by the
// library: the reference the direct writer of JsonOutput must match byte
// for byte (key order, escapes, numbers, replacement of ill-formed UTF-8).
#ifndef VELOR_TESTS_SUPPORT_JSON_TREE_H_
#define VELOR_TESTS_SUPPORT_JSON_TREE_H_

#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/char_sets.h"
#include "docscan/document_result.h"
#include "fonts/font_catalog.h"
#include "report/summary.h"

namespace velor::testing {

namespace json_tree {

using nlohmann::json;

// Four upper-case digits with leading zeros: 0x1000 gives "1000" and 0x2A gives "002A". A 16-bit
// id never needs more than four digits, so they and the terminator fit in `text`.
inline std::string Hex4(std::uint16_t id) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", id);
  return text;
}

inline std::string Utf8(std::string_view cp437) {
  std::string out;
  AppendCp437AsUtf8(out, cp437);
  return out;
}

// GeoWorks text as UTF-8, through the platform's own table.
inline std::string GeosUtf8(std::string_view geos) {
  std::string out;
  // A byte from 0x80 up is negative where char is signed, so each one goes through unsigned char
  // before the table is asked; otherwise it would be sign-extended into a wrong index.
  for (const char c : geos)
    AppendCodePointAsUtf8(out, UnicodeOfGeos(static_cast<unsigned char>(c)));
  return out;
}

inline const char* Status(FontClass fontClass) {
  return fontClass == FontClass::kInstalled  ? "installed"
         : fontClass == FontClass::kDatabase ? "database"
                                             : "unknown";
}

// The value is a set of bits, so the two together are compared first. Whatever is neither that
// pair nor the structure bit alone reads "pattern", a value without either bit included.
inline const char* FoundBy(std::uint8_t foundBy) {
  if (foundBy == (kFoundByPattern | kFoundByStructure)) return "both";
  return foundBy == kFoundByStructure ? "structure" : "pattern";
}

// A font the catalog has no name for gives null, not an empty string, so a reader of the report
// can tell the two apart.
inline json Name(const FontCatalog& catalog, std::uint16_t id, FontClass fontClass) {
  const std::string_view name = catalog.Name(id, fontClass);
  return name.empty() ? json(nullptr) : json(Utf8(name));
}

// Null when the catalog names no font to draw with; otherwise an object. The nested braces matter:
// a list of pairs that each start with a string becomes an object in nlohmann::json, any other
// list an array.
inline json DrawnAs(const FontCatalog& catalog, std::uint16_t id) {
  DrawnFont drawn;
  if (!catalog.DrawnAs(id, drawn)) return nullptr;
  return {{"id", Hex4(drawn.id)}, {"name", Utf8(drawn.name)}};
}

// Puts the same question to the catalog as DrawnAs, so the kind is null where the font is null and
// the two keys agree.
inline json DrawnAsKind(const FontCatalog& catalog, std::uint16_t id) {
  DrawnFont drawn;
  if (!catalog.DrawnAs(id, drawn)) return nullptr;
  return drawn.sameFace ? "same_face" : "other_face";
}

}  // namespace json_tree

inline nlohmann::json DocumentTree(const FontCatalog& catalog, const DocumentResult& result) {
  using namespace json_tree;
  json fonts = json::array();
  for (const DocumentFont& font : result.fonts) {
    // nlohmann::json keeps the keys of an object sorted, so the order written here does not reach
    // the output. An entry is dumped as drawn_as, drawn_as_kind, found_by, id, name, status, and
    // the two keys added below come first.
    json entry = {{"id", Hex4(font.id)},
                  {"name", Name(catalog, font.id, font.fontClass)},
                  {"status", Status(font.fontClass)},
                  {"found_by", FoundBy(font.foundBy)}};
    // An installed font gets neither key, rather than two nulls. The rows of SummaryTree differ:
    // they carry both keys whatever the status.
    if (font.fontClass != FontClass::kInstalled) {
      entry["drawn_as"] = DrawnAs(catalog, font.id);
      entry["drawn_as_kind"] = DrawnAsKind(catalog, font.id);
    }
    fonts.push_back(std::move(entry));
  }
  const DocumentHeader& header = result.header;
  // The host path goes in as raw bytes, which need not be valid UTF-8; the other texts of the
  // header and the DOS path are converted first. The creator is taken as exactly four characters
  // by length, not up to a terminator, and is null when the header has none.
  return {{"path", result.hostPath},
          {"dos_path", Utf8(result.dosPath)},
          {"kind", header.kind},
          {"creator",
           header.hasCreator ? json(GeosUtf8(std::string_view(header.creator, 4))) : json(nullptr)},
          {"long_name", GeosUtf8(header.longName)},
          {"fonts", std::move(fonts)}};
}

inline nlohmann::json SummaryTree(const FontCatalog& catalog, const Summary& summary) {
  using namespace json_tree;
  json fonts = json::array();
  for (const Summary::Row& row : summary.Rows()) {
    fonts.push_back({{"id", Hex4(row.id)},
                     {"name", Name(catalog, row.id, row.fontClass)},
                     {"status", Status(row.fontClass)},
                     {"documents", row.documents},
                     {"drawn_as", DrawnAs(catalog, row.id)},
                     {"drawn_as_kind", DrawnAsKind(catalog, row.id)}});
  }
  json paths = json::array();
  for (const Summary::LeftOut& item : summary.leftOut()) {
    paths.push_back({{"path", item.path}, {"reason", std::string(LeftOutReasonName(item.reason))}});
  }
  // The outer braces make an object whose one key is "summary". The count of files left out comes
  // from the summary itself, not from the length of `paths`.
  return {{"summary",
           {{"documents", summary.documents()},
            {"documents_losing_face", summary.documentsLosingFace()},
            {"documents_missing_fonts", summary.documentsMissingFonts()},
            {"fonts", std::move(fonts)},
            {"left_out", {{"count", summary.leftOutCount()}, {"paths", std::move(paths)}}}}}};
}

// The library's compact text of `tree`; ill-formed UTF-8 is replaced.
inline std::string DumpTree(const nlohmann::json& tree, bool asciiOnly) {
  // An indent of -1 keeps the text on one line, as JSON Lines needs. With the library's default
  // handler, an ill-formed path would throw instead of being dumped.
  return tree.dump(-1, ' ', asciiOnly, nlohmann::json::error_handler_t::replace);
}

}  // namespace velor::testing

#endif  // VELOR_TESTS_SUPPORT_JSON_TREE_H_
