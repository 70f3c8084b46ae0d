#include "fonts/geos_ini.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"
#include "support/test_platform.h"

namespace velor {
namespace {

using testing::TempDir;
using testing::TestPlatform;

GeosIni Parse(std::string_view text) {
  GeosIni ini;
  ini.Feed(text);
  ini.Finish();
  return ini;
}

TEST(GeosIni, FindsFontMappingAndFontId) {
  const GeosIni ini = Parse(
      "[paths]\r\n"
      "NimbusSans = 1\r\n"  // another section: not a mapping
      "[ Font Mapping ]\r\n"
      "; NimbusRoman = 99\r\n"
      "NimbusSans = 20992\r\n"
      "  Nimbus\tMono=23040  \r\n"
      "NimbusSans = 1\r\n"  // a repeated key: the first counts
      "Broken = none\r\n"
      "Broken = 7\r\n"
      "Big = 70000\r\n"
      "[SYSTEM]\r\n"
      "fontid =   berkeley  \r\n"
      "font id = university\r\n");
  EXPECT_EQ(ini.FontMapping("Nimbus Sans"), 0x5200);
  EXPECT_EQ(ini.FontMapping("NIMBUSMONO"), 23040);
  EXPECT_EQ(ini.FontMapping("NimbusRoman"), std::nullopt);  // a comment
  EXPECT_EQ(ini.FontMapping("Broken"), std::nullopt);       // its first value is no number
  EXPECT_EQ(ini.FontMapping("Big"), 70000 & 0xFFFF);
  EXPECT_EQ(ini.FontMapping("Missing"), std::nullopt);
  EXPECT_EQ(ini.systemFontId(), "berkeley");
}

TEST(GeosIni, TakesLinesAcrossPiecesAndWithoutLineEnd) {
  GeosIni ini;
  const std::string text = "[FontMapping]\nURWGothic = 21004\n[system]\nfontid = Bison";
  // Fed one byte at a time, the last line without a line end.
  for (char c : text) ini.Feed(std::string_view(&c, 1));
  ini.Finish();
  EXPECT_EQ(ini.FontMapping("URW Gothic"), 21004);
  EXPECT_EQ(ini.systemFontId(), "Bison");
}

TEST(GeosIni, PassesOverBinaryAndEndlessLines) {
  std::string text = "[FontMapping]\n";
  // A line far longer than the part examined, with NUL bytes, then keys.
  text += "Junk = " + std::string(3 * GeosIni::kMaxLine, '\0') + "\n";
  text += std::string(100000, '\xFF');  // binary bytes without a line end
  text += "\nZ003 = 21504\n";
  text += "Long" + std::string(GeosIni::kMaxLine, ' ') + "Key = 5\n";  // the key is cut off
  const GeosIni ini = Parse(text);
  EXPECT_EQ(ini.FontMapping("Z003"), 21504);
  EXPECT_EQ(ini.FontMapping("LongKey"), std::nullopt);
  EXPECT_EQ(ini.systemFontId(), "");
}

TEST(ReadGeosIni, ReadsAHugeFileWithoutLineEndsInOnePass) {
  TempDir dir;
  // 8 MiB of one line: read in pieces, in time proportional to the size.
  std::string text = "[system]\nfontid = LED\n[FontMapping]\nA = 1 ";
  text.append(8u << 20, 'x');
  dir.WriteFile("GEOS/GEOS.INI", text);
  TestPlatform platform(dir.path());
  GeosIni ini;
  EXPECT_EQ(ReadGeosIni(platform, "GEOS\\GEOS.INI", ini), kStatusOk);
  EXPECT_EQ(ini.systemFontId(), "LED");
  EXPECT_EQ(ini.FontMapping("A"), 1);

  GeosIni missing;
  EXPECT_EQ(ReadGeosIni(platform, "GEOS\\NONE.INI", missing), kStatusNotFound);
}

}  // namespace
}  // namespace velor
