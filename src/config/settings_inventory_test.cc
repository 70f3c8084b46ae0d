// The settings loop with the font inventory: an installation counts as
// found when it has a font cache or any font file.
#include <gtest/gtest.h>

#include <string>

#include "config/settings.h"
#include "fonts/inventory.h"
#include "support/font_fixture.h"
#include "support/temp_dir.h"
#include "support/test_platform.h"

namespace velor {
namespace {

using testing::TempDir;
using testing::TestPlatform;

// Runs the whole loop twice, once per kind of installation: the settings file names a directory
// without fonts, the first answer fails and is stored, and the second one loads the fonts.
TEST(LoadGeosConfigurationWithInventory, PromptsUntilTheDirectoryHasFonts) {
  struct Case {
    const char* what;
    const char* file;
    std::string bytes;
  };
  const Case cases[] = {
      {"a font cache", "GEOS/PRIVDATA/FONTBUF",
       testing::FontCacheHeap({{0x0202, 0, "Berkeley", "Berkeley.fnt"}})},
      {"a font file and no cache", "GEOS/USERDATA/FONT/BERKELEY.FNT",
       testing::FontFileBytes(0x0202, 0, "Berkeley")},
  };
  // Each case has its own directory and platform, because the loop rewrites VELOR.INI and uses up
  // the answers.
  for (const Case& c : cases) {
    TempDir dir;
    dir.MakeDir("empty");
    dir.WriteFile(c.file, c.bytes);
    // The directory exists but holds no fonts, so the first load reports "not found" and the loop
    // goes on to the prompt.
    dir.WriteFile("VELOR.INI", "geospath = " + dir.Dos("empty") + "\r\n");
    TestPlatform platform(dir.path());
    // The first answer leads nowhere either; the second to the fonts.
    platform.lines = {dir.Dos("nowhere"), dir.Dos("GEOS")};
    FontInventory inventory;
    PathText path;
    {
      Console console(platform);
      EXPECT_EQ(LoadGeosConfiguration(platform, console, dir.Dos("VELOR.INI"), Language::kEnglish,
                                      inventory, path),
                ConfigResult::kLoaded)
          << c.what;
      console.Finish();
    }
    // Both answers must have been taken, which shows that neither "empty" nor "nowhere" was
    // accepted.
    EXPECT_TRUE(platform.lines.empty()) << c.what;
    // ASSERT stops here on a missing font, since the next line dereferences the result.
    ASSERT_NE(inventory.Find(0x0202), nullptr) << c.what;
    EXPECT_EQ(inventory.Find(0x0202)->name, "Berkeley");
    EXPECT_NE(dir.ReadFile("VELOR.INI").find("GEOS"), std::string::npos) << c.what;
  }
}

TEST(LoadGeosConfigurationWithInventory, EndsWhenTheInputEnds) {
  TempDir dir;
  dir.MakeDir("empty");
  dir.WriteFile("VELOR.INI", "geospath = " + dir.Dos("empty") + "\r\n");
  // No answers are queued, so the first prompt already meets the end of input.
  TestPlatform platform(dir.path());
  FontInventory inventory;
  PathText path;
  Console console(platform);
  EXPECT_EQ(LoadGeosConfiguration(platform, console, dir.Dos("VELOR.INI"), Language::kEnglish,
                                  inventory, path),
            ConfigResult::kInputEnded);
  // The failed load of "empty" must leave no fonts behind.
  EXPECT_TRUE(inventory.empty());
}

}  // namespace
}  // namespace velor
