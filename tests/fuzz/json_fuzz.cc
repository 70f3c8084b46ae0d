// Fuzzes the JSON Lines output. The input describes installed fonts, a font
// database and documents (header facts with long names and creator tokens
// of any bytes, host paths that need not be UTF-8, DOS paths, fonts with
// any identifiers, classified as the run classifies them, found by either
// reader). Every document line and the summary line is valid JSON, also
// when every character beyond ASCII is escaped (and then means the same);
// it parses back to the document's facts: the path as given when it is
// UTF-8 (else with replacement characters), the texts as the code page 437
// characters of their bytes, the fonts in their order with their
// identifiers, names, classes, finders and what the system draws instead.
// The summary counts the documents, those that miss a font and, per font
// that is not installed, the documents that use it, most first. Each line
// is byte for byte what nlohmann::json writes for the same object.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "console/record.h"
#include "docscan/document_result.h"
#include "fonts/font_catalog.h"
#include "fonts/font_maker.h"
#include "fonts/inventory.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/text_checks.h"
#include "report/json_output.h"
#include "report/summary.h"
#include "support/json_tree.h"
#include "support/test_platform.h"

namespace velor::fuzz {
namespace {

using nlohmann::json;

using Input = fuzz::FuzzInput;

const json* Member(const json& object, const char* key) {
  FUZZ_CHECK(object.is_object());
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

std::optional<std::u32string> TextOf(const json* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return DecodeUtf8(value->get_ref<const std::string&>());
}

bool IsText(const json* value, std::string_view text) {
  return value != nullptr && value->is_string() && value->get_ref<const std::string&>() == text;
}

bool IsNull(const json* value) { return value != nullptr && value->is_null(); }

const char* StatusOf(FontClass fontClass) {
  return fontClass == FontClass::kInstalled  ? "installed"
         : fontClass == FontClass::kDatabase ? "database"
                                             : "unknown";
}

// The object of a line; the line must be valid JSON, and with every
// character beyond ASCII escaped it must be ASCII and mean the same.
json ParseLine(const std::string& line, const std::string& asciiLine) {
  FUZZ_CHECK(json::accept(line));
  FUZZ_CHECK(json::accept(asciiLine));
  FUZZ_CHECK(IsAscii(asciiLine));
  FUZZ_CHECK(line.find('\n') == std::string::npos && asciiLine.find('\n') == std::string::npos);
  json value = json::parse(line, nullptr, false);
  FUZZ_CHECK(value.is_object());
  FUZZ_CHECK(json::parse(asciiLine, nullptr, false) == value);
  return value;
}

// The name the outputs give a font: its whole name, or null without one.
void CheckName(const json* value, std::string_view name) {
  if (name.empty()) {
    FUZZ_CHECK(IsNull(value));
  } else {
    FUZZ_CHECK(TextOf(value) == Cp437Characters(name));
  }
}

// What the system draws for a font that is not installed.
// "drawn_as" and "drawn_as_kind" of `object`. The default font that stands
// in is a bitmap font, and only fonts of other makers are drawn in their own
// face: the kind follows from the maker of the font drawn.
bool CheckDrawnAs(const json& object, const FontInventory& inventory, std::uint16_t id) {
  const json* value = Member(object, "drawn_as");
  const json* kind = Member(object, "drawn_as_kind");
  FUZZ_CHECK(value != nullptr && kind != nullptr);
  const InstalledFont* drawn = inventory.DrawnAs(id);
  if (drawn == nullptr) {
    FUZZ_CHECK(value->is_null() && kind->is_null());
    return false;
  }
  FUZZ_CHECK(value->is_object() && value->size() == 2);
  FUZZ_CHECK(IsText(Member(*value, "id"), Hex4(drawn->id)));
  FUZZ_CHECK(TextOf(Member(*value, "name")) == Cp437Characters(drawn->name));
  const bool sameFace = drawn->maker != kMakerBitmap;
  if (sameFace) FUZZ_CHECK((drawn->id & 0x0FFF) == (id & 0x0FFF) && drawn->id != id);
  FUZZ_CHECK(IsText(kind, sameFace ? "same_face" : "other_face"));
  return sameFace;
}

struct Database {
  std::vector<std::uint16_t> ids;
  std::unique_ptr<FixedText<17>[]> names;
  std::vector<std::string> plain;  // the names as the outputs give them
  FontDatabaseTable table;
};

}  // namespace
}  // namespace velor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velor;
  using namespace velor::fuzz;
  Input input(data, size);

  FontInventory inventory;
  const std::size_t installed = input.Byte() % 12;
  for (std::size_t i = 0; i < installed; ++i) {
    const std::uint16_t id = input.Word16();
    std::string name = input.Bytes(input.Byte() % 24);
    inventory.Add({id, static_cast<std::uint16_t>(id & 0xF000), std::move(name), "FONTBUF",
                   FontSource::kFontCache});
  }
  if (input.Byte() % 2 == 1) inventory.SetDefaultFontName(input.Bytes(input.Byte() % 10));

  Database database;
  const std::size_t known = input.Byte() % 12;
  database.names = std::make_unique<FixedText<17>[]>(known + 1);
  for (std::size_t i = 0; i < known; ++i) {
    database.ids.push_back(input.Word16());
    std::string name = input.Bytes(input.Byte() % 17);
    database.names[i].Set("*" + name);
    // Blanks at the end of the stored name are padding.
    std::string shown(database.names[i].Full().substr(1));
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    database.plain.push_back(shown);
  }
  database.table.ids = database.ids.data();
  database.table.names = database.names.get();
  database.table.capacity = static_cast<int>(known);
  database.table.count = static_cast<int>(known);

  const FontCatalog catalog(inventory, database.table);
  testing::TestPlatform platform("/");
  platform.terminal = false;
  Console console(platform);
  JsonOutput output(console, catalog);
  JsonOutput ascii(console, catalog);
  ascii.set_ascii_only(true);
  Summary summary(catalog);

  // The model of the summary.
  std::map<std::uint16_t, std::uint32_t> uses;
  std::uint64_t documents = 0;
  std::uint64_t missing = 0;
  std::uint64_t losingFace = 0;
  std::string written;

  const std::size_t count = input.Byte() % 6 + 1;
  for (std::size_t d = 0; d < count; ++d) {
    DocumentResult result;
    result.header.kind = static_cast<int>(input.Byte() % 4) - 1;
    result.header.longName = input.Bytes(input.Byte() % 40);
    result.header.hasCreator = input.Byte() % 2 == 1;
    const std::string creator = input.Bytes(4);
    for (int i = 0; i < 4; ++i) result.header.creator[i] = creator[static_cast<std::size_t>(i)];
    result.hostPath = input.Bytes(input.Byte() % 48);
    result.dosPath = input.Bytes(input.Byte() % 48);
    result.fontsRead = true;
    // Each font once, classified by the catalog.
    const std::size_t fonts = input.Byte() % 16;
    for (std::size_t i = 0; i < fonts; ++i) {
      std::uint16_t id = input.Word16();
      // Mostly fonts the catalog knows, so that every class is reached.
      const std::uint8_t pick = input.Byte();
      if (pick % 3 == 0 && !inventory.empty()) {
        id = inventory.fonts()[pick / 3 % inventory.fonts().size()].id;
      } else if (pick % 3 == 1 && known > 0) {
        id = database.ids[pick / 3 % known];
      }
      const auto foundBy = static_cast<std::uint8_t>(input.Byte() % 3 + 1);
      const auto same = [&](const DocumentFont& font) { return font.id == id; };
      if (std::any_of(result.fonts.begin(), result.fonts.end(), same)) continue;
      result.fonts.push_back({id, catalog.Classify(id), foundBy});
    }

    const std::string line = output.DocumentLine(result);
    const std::string asciiLine = ascii.DocumentLine(result);
    const json tree = testing::DocumentTree(catalog, result);
    FUZZ_CHECK(line == testing::DumpTree(tree, false));
    FUZZ_CHECK(asciiLine == testing::DumpTree(tree, true));
    const json value = ParseLine(line, asciiLine);
    FUZZ_CHECK(value.size() == 6);
    const json* path = Member(value, "path");
    FUZZ_CHECK(path != nullptr && path->is_string());
    const std::string& shownPath = path->get_ref<const std::string&>();
    if (DecodeUtf8(result.hostPath)) {
      FUZZ_CHECK(shownPath == result.hostPath);
    } else {
      FUZZ_CHECK(shownPath.find("\xEF\xBF\xBD") != std::string::npos);
    }
    FUZZ_CHECK(TextOf(Member(value, "dos_path")) == Cp437Characters(result.dosPath));
    const json* kind = Member(value, "kind");
    FUZZ_CHECK(kind != nullptr && kind->is_number_integer() &&
               kind->get<int>() == result.header.kind);
    if (result.header.hasCreator) {
      FUZZ_CHECK(TextOf(Member(value, "creator")) == GeosCharacters(creator));
    } else {
      FUZZ_CHECK(IsNull(Member(value, "creator")));
    }
    FUZZ_CHECK(TextOf(Member(value, "long_name")) == GeosCharacters(result.header.longName));

    const json* fontList = Member(value, "fonts");
    FUZZ_CHECK(fontList != nullptr && fontList->is_array());
    FUZZ_CHECK(fontList->size() == result.fonts.size());
    bool misses = false;
    bool losesFace = false;
    for (std::size_t i = 0; i < result.fonts.size(); ++i) {
      const DocumentFont& font = result.fonts[i];
      const json& entry = (*fontList)[i];
      FUZZ_CHECK(entry.is_object());
      FUZZ_CHECK(IsText(Member(entry, "id"), Hex4(font.id)));
      FUZZ_CHECK(IsText(Member(entry, "status"), StatusOf(font.fontClass)));
      const char* finder = font.foundBy == 3 ? "both" : font.foundBy == 2 ? "structure" : "pattern";
      FUZZ_CHECK(IsText(Member(entry, "found_by"), finder));
      if (font.fontClass == FontClass::kInstalled) {
        FUZZ_CHECK(inventory.Find(font.id) != nullptr);
        CheckName(Member(entry, "name"), inventory.Find(font.id)->name);
        FUZZ_CHECK(entry.size() == 4);
        continue;
      }
      FUZZ_CHECK(inventory.Find(font.id) == nullptr);
      misses = true;
      ++uses[font.id];
      if (font.fontClass == FontClass::kDatabase) {
        std::size_t first = 0;
        while (first < known && database.ids[first] != font.id) ++first;
        FUZZ_CHECK(first < known);
        CheckName(Member(entry, "name"), database.plain[first]);
      } else {
        for (std::size_t k = 0; k < known; ++k) FUZZ_CHECK(database.ids[k] != font.id);
        FUZZ_CHECK(IsNull(Member(entry, "name")));
      }
      if (!CheckDrawnAs(entry, inventory, font.id)) losesFace = true;
      FUZZ_CHECK(entry.size() == 6);
    }
    ++documents;
    if (misses) ++missing;
    if (losesFace) ++losingFace;

    summary.Add(result);
    output.WriteDocument(result);
    written += line + "\n";
  }
  console.Finish();
  FUZZ_CHECK(!console.failed());
  FUZZ_CHECK(platform.console == written);

  const std::string summaryLine = output.SummaryLine(summary);
  const std::string asciiSummaryLine = ascii.SummaryLine(summary);
  const json summaryTree = testing::SummaryTree(catalog, summary);
  FUZZ_CHECK(summaryLine == testing::DumpTree(summaryTree, false));
  FUZZ_CHECK(asciiSummaryLine == testing::DumpTree(summaryTree, true));
  const json value = ParseLine(summaryLine, asciiSummaryLine);
  FUZZ_CHECK(value.size() == 1);
  const json* totals = Member(value, "summary");
  FUZZ_CHECK(totals != nullptr && totals->is_object() && totals->size() == 5);
  const json* losingCount = Member(*totals, "documents_losing_face");
  FUZZ_CHECK(losingCount != nullptr && losingCount->is_number_unsigned() &&
             losingCount->get<std::uint64_t>() == losingFace && losingFace <= missing);
  // Nothing was left out of this collection.
  const json* leftOut = Member(*totals, "left_out");
  FUZZ_CHECK(leftOut != nullptr && *leftOut == json({{"count", 0}, {"paths", json::array()}}));
  const json* documentCount = Member(*totals, "documents");
  FUZZ_CHECK(documentCount != nullptr && documentCount->is_number_unsigned() &&
             documentCount->get<std::uint64_t>() == documents);
  const json* missingCount = Member(*totals, "documents_missing_fonts");
  FUZZ_CHECK(missingCount != nullptr && missingCount->is_number_unsigned() &&
             missingCount->get<std::uint64_t>() == missing);
  const json* rows = Member(*totals, "fonts");
  FUZZ_CHECK(rows != nullptr && rows->is_array());
  FUZZ_CHECK(rows->size() == uses.size());
  std::uint32_t previousUses = 0xFFFFFFFF;
  int previousId = -1;
  for (const json& row : *rows) {
    FUZZ_CHECK(row.is_object() && row.size() == 6);
    const json* id = Member(row, "id");
    FUZZ_CHECK(id != nullptr && id->is_string());
    const std::string& hex = id->get_ref<const std::string&>();
    FUZZ_CHECK(hex.size() == 4);
    std::uint16_t fontId = 0;
    for (const char c : hex) {
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      FUZZ_CHECK(digit >= 0);
      fontId = static_cast<std::uint16_t>(fontId << 4 | digit);
    }
    const json* used = Member(row, "documents");
    FUZZ_CHECK(used != nullptr && used->is_number_unsigned());
    const auto n = used->get<std::uint32_t>();
    const auto model = uses.find(fontId);
    FUZZ_CHECK(model != uses.end() && n == model->second && n > 0 && n <= documents);
    // Most documents first, then by identifier.
    FUZZ_CHECK(n < previousUses || (n == previousUses && fontId > previousId));
    previousUses = n;
    previousId = fontId;
    const FontClass fontClass = catalog.Classify(fontId);
    FUZZ_CHECK(fontClass != FontClass::kInstalled);
    FUZZ_CHECK(IsText(Member(row, "status"), StatusOf(fontClass)));
    CheckDrawnAs(row, inventory, fontId);
  }
  return 0;
}
