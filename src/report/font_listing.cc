/*
 * Turns a FontInventory into lines, either columns of text in the run's language or JSON objects.
 * Both forms give the fonts first, then the refused files, then the default font. Each line of the
 * listing goes through EmitLine with the caller's line counter, and the first false from it ends
 * the listing and is passed up. WriteFontFileNotes stands apart: it writes to the console device,
 * with neither counter nor pager.
 */
#include "report/font_listing.h"

#include <nlohmann/json.hpp>

#include "base/char_sets.h"
#include "fonts/font_maker.h"
#include "fonts/font_messages.h"

namespace velor {

namespace {

// Both widths include the gap to the next column. Behind four digits and two blanks, the name
// starts at offset 18 and the source at 40.
constexpr std::size_t kMakerColumns = 12;
constexpr std::size_t kNameColumns = 22;

// Widths count bytes, which are characters in code page 437. "Nimbus" in 12 columns gets six
// blanks.
void AppendPadded(std::string& line, std::string_view text, std::size_t columns) {
  line += text;
  // A longer text keeps one blank before the next column.
  line.append(text.size() < columns ? columns - text.size() : 1, ' ');
}

// Fills the digits from the right, lowest four bits first, so leading zeros stay: 0x0A01 gives
// "0A01".
std::string Hex4(std::uint16_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(4, '0');
  for (int i = 3; i >= 0; --i) {
    text[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
    value = static_cast<std::uint16_t>(value >> 4);
  }
  return text;
}

// The JSON library expects UTF-8, while the inventory's texts are in code page 437, where byte
// 0x81 is "ü".
std::string Utf8(std::string_view cp437) {
  std::string text;
  AppendCp437AsUtf8(text, cp437);
  return text;
}

// One JSON line, every character beyond ASCII escaped.
std::string JsonLine(const nlohmann::ordered_json& value) {
  // Indent -1 keeps the object on one line, and the `replace` handler substitutes invalid UTF-8
  // where the default would throw.
  return value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

// Makers and reasons are asked for in English whatever `language` is; that only goes on to
// EmitLine. The ordered type writes the keys in the order they are set here.
bool WriteJson(Console& console, LineCount& counter, bool paging, Language language,
               const FontInventory& inventory) {
  for (const InstalledFont& font : inventory.fonts()) {
    nlohmann::ordered_json line;
    line["kind"] = "font";
    line["id"] = Hex4(font.id);
    line["maker"] = MakerName(font.maker, Language::kEnglish);
    line["name"] = Utf8(font.name);
    line["source"] = Utf8(font.source);
    if (!EmitLine(console, Channel::kConsole, counter, paging, language, JsonLine(line))) {
      return false;
    }
  }
  for (const RefusedFont& refused : inventory.refused()) {
    nlohmann::ordered_json line;
    line["kind"] = "refused";
    line["source"] = Utf8(refused.source);
    line["reason"] = std::string(RefusalText(refused.reason, Language::kEnglish));
    if (!EmitLine(console, Channel::kConsole, counter, paging, language, JsonLine(line))) {
      return false;
    }
  }
  // The default font may be one that is not installed, so "installed" says which case holds.
  // Without a default font the line is left out.
  if (const InstalledFont* font = inventory.DefaultFont()) {
    nlohmann::ordered_json line;
    line["kind"] = "default";
    line["id"] = Hex4(font->id);
    line["name"] = Utf8(font->name);
    line["installed"] = inventory.DefaultFontInstalled();
    if (!EmitLine(console, Channel::kConsole, counter, paging, language, JsonLine(line))) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string FontListingLine(const InstalledFont& font, Language language) {
  std::string line = Hex4(font.id);
  line += "  ";
  AppendPadded(line, MakerName(font.maker, language), kMakerColumns);
  AppendPadded(line, font.name, kNameColumns);
  line += font.source;
  return line;
}

// Writes one line for each damaged file and, after them all, a single FreeType hint however many
// files lacked it.
void WriteFontFileNotes(Console& console, Language language, const FontInventory& inventory) {
  std::string text;
  bool noFreeType = false;
  for (const RefusedFont& refused : inventory.refused()) {
    // The hint depends on this filter as well: kNoFreeType is noticed only while IsDamagedFontFile
    // accepts it.
    if (!IsDamagedFontFile(refused.reason)) continue;
    noFreeType = noFreeType || refused.reason == RefusalReason::kNoFreeType;
    text.assign(FontFileCannotBeRead(language));
    text += refused.hostPath;
    console.WriteFree(Channel::kConsoleDevice, {text});
    console.EndLine(Channel::kConsoleDevice);
  }
  if (noFreeType) {
    console.WriteFree(Channel::kConsoleDevice, {TrueTypeNeedsFreeType(language)});
    console.EndLine(Channel::kConsoleDevice);
  }
}

bool WriteFontListing(Console& console, LineCount& counter, bool paging, Language language,
                      std::string_view geosPath, const FontInventory& inventory, bool json) {
  if (json) return WriteJson(console, counter, paging, language, inventory);

  // The lines show font names from files: a TAB in one shows, as any
  // other control byte does.
  const auto emit = [&](std::string_view text) {
    return EmitLine(console, Channel::kConsole, counter, paging, language, text, TextSet::kCp437);
  };
  std::string heading(InstalledFontsHeading(language));
  // The path may carry trailing blanks, which would otherwise stand before the colon.
  heading += TrimRight(geosPath);
  heading += ':';
  if (!emit(heading)) return false;
  // An installation whose TrueType files are all refused has no font, but
  // the user still learns why.
  if (inventory.empty() && !emit(NoInstalledFonts(language))) return false;
  for (const InstalledFont& font : inventory.fonts()) {
    if (!emit(FontListingLine(font, language))) return false;
  }
  for (const RefusedFont& refused : inventory.refused()) {
    std::string line(RefusedFontLead(language));
    line += refused.source;
    line += " (";
    line += RefusalText(refused.reason, language);
    line += ')';
    if (!emit(line)) return false;
  }
  const InstalledFont* font = inventory.DefaultFont();
  // Having no default font is no failure: the listing is complete.
  if (font == nullptr) return true;
  std::string line(DefaultFontLead(language));
  line += Hex4(font->id);
  line += ' ';
  line += font->name;
  if (!inventory.DefaultFontInstalled()) line += NotInstalledMark(language);
  return emit(line);
}

}  // namespace velor
