/*
 * Turns scan results into JSON, one line per document and one for the summary, and writes each
 * line to the console channel. Both line builders draw on the same helpers, so identifiers, names
 * and statuses look alike in either. Text in code page 437 becomes UTF-8 before it enters a JSON
 * value, and every line leaves through Dump, which applies the ASCII setting.
 */
#include "docscan/json_output.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "platform/code_page.h"

namespace velor {

namespace {

using nlohmann::json;

// Pads to four digits, so 0x2A gives "002A"; 16 bits never need more, and the buffer has room to
// spare.
std::string Hex4(std::uint16_t id) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", id);
  return text;
}

std::string Utf8(std::string_view cp437) {
  std::string out;
  AppendCp437AsUtf8(out, cp437);
  return out;
}

// Without a default label compilers can warn when an enumerator is added; a value outside the
// enumeration also ends as "unknown".
const char* StatusName(FontClass fontClass) {
  switch (fontClass) {
    case FontClass::kInstalled:
      return "installed";
    case FontClass::kDatabase:
      return "database";
    case FontClass::kUnknown:
      break;
  }
  return "unknown";
}

// "both" needs exactly the two flags; anything else that is not the structure flag alone is
// reported as "pattern".
const char* FoundByName(std::uint8_t foundBy) {
  if (foundBy == (kFoundByPattern | kFoundByStructure)) return "both";
  return foundBy == kFoundByStructure ? "structure" : "pattern";
}

json NameOf(const FontCatalog& catalog, std::uint16_t id, FontClass fontClass) {
  const std::string_view name = catalog.Name(id, fontClass);
  return name.empty() ? json(nullptr) : json(Utf8(name));
}

// Gives JSON null when the catalog has no answer.
json DrawnAsOf(const FontCatalog& catalog, std::uint16_t id) {
  DrawnFont drawn;
  if (!catalog.DrawnAs(id, drawn)) return nullptr;
  return {{"id", Hex4(drawn.id)}, {"name", Utf8(drawn.name)}};
}

// An indent of -1 keeps the value on one line, and line breaks inside strings are escaped.
std::string Dump(const json& value, bool asciiOnly) {
  // A host path that is no valid UTF-8 gets replacement characters instead
  // of ending the output.
  return value.dump(-1, ' ', asciiOnly, json::error_handler_t::replace);
}

}  // namespace

std::string JsonOutput::DocumentLine(const DocumentResult& result) const {
  // Starts as an explicit array so that a document without fonts prints [] and not null.
  json fonts = json::array();
  for (const DocumentFont& font : result.fonts) {
    json entry = {{"id", Hex4(font.id)},
                  {"name", NameOf(catalog_, font.id, font.fontClass)},
                  {"status", StatusName(font.fontClass)},
                  {"found_by", FoundByName(font.foundBy)}};
    // An installed font has no "drawn_as" key at all; for the others the key is present but may be
    // null.
    if (font.fontClass != FontClass::kInstalled) entry["drawn_as"] = DrawnAsOf(catalog_, font.id);
    fonts.push_back(std::move(entry));
  }
  const DocumentHeader& header = result.header;
  // The library sorts object keys, so the order written here does not set the order in the output.
  json object = {{"path", result.hostPath},
                 {"dos_path", Utf8(result.dosPath)},
                 {"kind", header.kind},
                 {"creator", header.hasCreator ? json(Utf8(std::string_view(header.creator, 4)))
                                               : json(nullptr)},
                 {"long_name", Utf8(header.longName)},
                 {"fonts", std::move(fonts)}};
  return Dump(object, asciiOnly_);
}

std::string JsonOutput::SummaryLine(const Summary& summary) const {
  json fonts = json::array();
  for (const Summary::Row& row : summary.Rows()) {
    // Unlike a document's entries, a summary row carries "drawn_as" whatever its status.
    fonts.push_back({{"id", Hex4(row.id)},
                     {"name", NameOf(catalog_, row.id, row.fontClass)},
                     {"status", StatusName(row.fontClass)},
                     {"documents", row.documents},
                     {"drawn_as", DrawnAsOf(catalog_, row.id)}});
  }
  json object = {{"summary",
                  {{"documents", summary.documents()},
                   {"documents_missing_fonts", summary.documentsMissingFonts()},
                   {"fonts", std::move(fonts)}}}};
  return Dump(object, asciiOnly_);
}

void JsonOutput::WriteDocument(const DocumentResult& result) {
  console_.WriteRawLine(Channel::kConsole, DocumentLine(result));
}

void JsonOutput::WriteSummary(const Summary& summary) {
  console_.WriteRawLine(Channel::kConsole, SummaryLine(summary));
}

}  // namespace velor
