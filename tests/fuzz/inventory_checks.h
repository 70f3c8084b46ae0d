// Checks shared by the font inventory fuzz targets: what every FontInventory
// promises whatever it was loaded from (one font per identifier, sorted,
// found again by its identifier, a drawn font of the same face or the
// default font), and what the font listing makes of it as JSON lines (one
// valid ASCII-only object per font, refused file and default font, whose
// values decode to the inventory's own code page 437 texts).
#ifndef VELOR_TESTS_FUZZ_INVENTORY_CHECKS_H_
#define VELOR_TESTS_FUZZ_INVENTORY_CHECKS_H_

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "console/pager.h"
#include "console/record.h"
#include "fonts/font_maker.h"
#include "fonts/inventory.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/text_checks.h"
#include "report/font_listing.h"
#include "support/test_platform.h"

namespace velor::fuzz {

// Loads the installation GEO below `platform`'s working directory into
// `inventory`: the load must succeed and the console must stay in one
// piece (what it writes is for the caller to judge).
inline void LoadInstallation(testing::TestPlatform& platform, FontInventory& inventory) {
  Console console(platform);
  FUZZ_CHECK(LoadFontInventory(platform, console, "GEO", inventory) == kStatusOk);
  // The notes a run writes for the damaged font files.
  WriteFontFileNotes(console, Language::kEnglish, inventory);
  console.Finish();
  FUZZ_CHECK(!console.failed());
}

// The JSON string member `key` of `object`, decoded; none when it is
// missing or no string.
inline std::optional<std::u32string> JsonText(const nlohmann::json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return DecodeUtf8(found->get_ref<const std::string&>());
}

inline bool JsonHas(const nlohmann::json& object, const char* key, std::string_view value) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() &&
         found->get_ref<const std::string&>() == value;
}

inline void CheckInventory(const FontInventory& inventory) {
  const std::vector<InstalledFont>& fonts = inventory.fonts();
  FUZZ_CHECK(inventory.empty() == fonts.empty());
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    const InstalledFont& font = fonts[i];
    if (i > 0) FUZZ_CHECK(fonts[i - 1].id < font.id);
    FUZZ_CHECK(inventory.Find(font.id) == &font);
    FUZZ_CHECK(inventory.DrawnAs(font.id) == &font);
  }
  const InstalledFont* fallback = inventory.DefaultFont();
  FUZZ_CHECK((fallback == nullptr) == fonts.empty());
  if (fallback == nullptr) return;
  if (inventory.DefaultFontInstalled()) {
    FUZZ_CHECK(inventory.Find(fallback->id) == fallback);
  } else {
    FUZZ_CHECK(fallback->id == 0x0202 && fallback->name == "Berkeley");
    FUZZ_CHECK(inventory.Find(0x0202) == nullptr);
  }
  // A font that is not installed is drawn as the same face from another
  // maker that is no bitmap font, or else as the default font.
  for (const InstalledFont& font : fonts) {
    for (const std::uint16_t maker : {0x0000, 0x1000, 0x5000, 0xF000}) {
      const auto id = static_cast<std::uint16_t>(maker | FaceOf(font.id));
      const InstalledFont* drawn = inventory.DrawnAs(id);
      FUZZ_CHECK(drawn != nullptr);
      if (inventory.Find(id) != nullptr) {
        FUZZ_CHECK(drawn == inventory.Find(id));
      } else if (drawn != fallback) {
        FUZZ_CHECK(FaceOf(drawn->id) == FaceOf(id) && drawn->maker != kMakerBitmap);
        FUZZ_CHECK(inventory.Find(drawn->id) == drawn);
      }
    }
  }
}

// Writes the listing of `inventory` as JSON and as text through a fresh
// platform working in `directory`, and checks the JSON lines.
inline void CheckListing(const std::string& directory, const FontInventory& inventory) {
  testing::TestPlatform platform(directory);
  platform.terminal = false;
  {
    Console console(platform);
    LineCount counter = 0;
    FUZZ_CHECK(
        WriteFontListing(console, counter, false, Language::kEnglish, "GEO", inventory, true));
    console.Finish();
    FUZZ_CHECK(!console.failed());
  }
  const std::vector<InstalledFont>& fonts = inventory.fonts();
  const std::vector<RefusedFont>& refused = inventory.refused();
  const std::vector<std::string> lines = LinesOf(platform.console);
  const std::size_t defaults = fonts.empty() ? 0 : 1;
  FUZZ_CHECK(lines.size() == fonts.size() + refused.size() + defaults);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    FUZZ_CHECK(IsAscii(line));
    FUZZ_CHECK(nlohmann::json::accept(line));
    const nlohmann::json value = nlohmann::json::parse(line, nullptr, false);
    FUZZ_CHECK(value.is_object());
    if (i < fonts.size()) {
      const InstalledFont& font = fonts[i];
      FUZZ_CHECK(JsonHas(value, "kind", "font"));
      FUZZ_CHECK(JsonHas(value, "id", Hex4(font.id)));
      FUZZ_CHECK(JsonText(value, "name") == Cp437Characters(font.name));
      FUZZ_CHECK(JsonText(value, "source") == Cp437Characters(font.source));
    } else if (i < fonts.size() + refused.size()) {
      FUZZ_CHECK(JsonHas(value, "kind", "refused"));
      FUZZ_CHECK(JsonText(value, "source") == Cp437Characters(refused[i - fonts.size()].source));
      FUZZ_CHECK(JsonText(value, "reason").has_value());
    } else {
      const InstalledFont* fallback = inventory.DefaultFont();
      FUZZ_CHECK(JsonHas(value, "kind", "default"));
      FUZZ_CHECK(JsonHas(value, "id", Hex4(fallback->id)));
      FUZZ_CHECK(JsonText(value, "name") == Cp437Characters(fallback->name));
      const auto installed = value.find("installed");
      FUZZ_CHECK(installed != value.end() && installed->is_boolean() &&
                 installed->get<bool>() == inventory.DefaultFontInstalled());
    }
  }

  // The text listing writes whatever the names hold and never fails.
  testing::TestPlatform text(directory);
  text.terminal = false;
  Console console(text);
  LineCount counter = 0;
  FUZZ_CHECK(WriteFontListing(console, counter, false, Language::kGerman, "GEO", inventory, false));
  console.Finish();
  FUZZ_CHECK(!console.failed());
  FUZZ_CHECK(!text.console.empty());
}

}  // namespace velor::fuzz

#endif  // VELOR_TESTS_FUZZ_INVENTORY_CHECKS_H_
