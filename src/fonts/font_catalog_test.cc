#include "fonts/font_catalog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "fonts/font_tables.h"
#include "fonts/inventory.h"

namespace velor {
namespace {

// The database names an identifier by its first entry, whatever order its
// entries are in; an identifier it lacks is unknown; an installed font
// names its identifier before the database.
TEST(FontCatalog, NamesAnIdentifierByItsFirstDatabaseEntry) {
  std::uint16_t ids[] = {0x5200, 0x1000, 0x0202, 0x1000, 0xFFFF, 0x5200, 0x0000};
  using namespace std::string_view_literals;
  FixedText<17> names[] = {"*Nimbus Sans"sv, "*URW Roman"sv,   "*Berkeley"sv, "*Second Roman"sv,
                           "*Last"sv,        "*Second Sans"sv, "*First"sv};
  FontDatabaseTable database;
  database.ids = ids;
  database.names = names;
  database.capacity = database.count = 7;
  FontInventory inventory;
  inventory.Add({0x0202, 0x0000, "Berkeley Installed", "BERKELEY.FNT", FontSource::kFontFile});
  const FontCatalog catalog(inventory, database);

  const struct {
    std::uint16_t id;
    FontClass fontClass;
    std::string name;
  } cases[] = {
      {0x1000, FontClass::kDatabase, "URW Roman"},
      {0x5200, FontClass::kDatabase, "Nimbus Sans"},
      {0x0000, FontClass::kDatabase, "First"},
      {0xFFFF, FontClass::kDatabase, "Last"},
      {0x0202, FontClass::kInstalled, "Berkeley Installed"},
      {0x1001, FontClass::kUnknown, ""},
      {0x0001, FontClass::kUnknown, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(catalog.Classify(c.id), c.fontClass) << std::hex << c.id;
    EXPECT_EQ(catalog.Name(c.id, c.fontClass), c.name) << std::hex << c.id;
  }
  EXPECT_EQ(catalog.ReportName(0x1000, FontClass::kDatabase, Language::kEnglish),
            "*URW Roman       ");
}

}  // namespace
}  // namespace velor
