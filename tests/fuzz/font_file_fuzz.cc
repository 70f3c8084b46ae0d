// Fuzzes the font file header: the input is a .FNT file. Its header is
// accepted exactly when it has 33 bytes and the signature "BSWF"; the
// identifier and maker are the words at 8 and 10 and the name the GeoWorks
// characters of the 20 bytes at 13 up to the first zero, translated. The
// same file in USERDATA\FONT\ and, under another name, in FONT\ of an
// installation gives one font named by the first, or a notice for each
// file and no font; the inventory and its listing hold what they promise.
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/record.h"
#include "docscan/document.h"
#include "fonts/font_maker.h"
#include "fonts/inventory.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/inventory_checks.h"
#include "geos/font_file_header.h"
#include "geos/geos_name.h"
#include "support/test_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velor;
  using namespace velor::fuzz;

  FontFileHeader header;
  const bool accepted = ParseFontFileHeader(data, size, header);
  const bool expected =
      size >= 33 && data[0] == 'B' && data[1] == 'S' && data[2] == 'W' && data[3] == 'F';
  FUZZ_CHECK(accepted == expected);
  if (accepted) {
    FUZZ_CHECK(header.id == (data[8] | data[9] << 8));
    FUZZ_CHECK(header.maker == (data[10] | data[11] << 8));
    std::size_t length = 0;
    while (length < 20 && data[13 + length] != 0) ++length;
    std::string name(reinterpret_cast<const char*>(data + 13), length);
    TranslateGeosText(name.size(), name.data());
    FUZZ_CHECK(header.name == name);
    FUZZ_CHECK(header.name.find('\0') == std::string::npos);
  }

  const testing::TempDir& dir = WorkDirectory({"GEO/USERDATA/FONT", "GEO/FONT"});
  WriteInput(dir, "GEO/USERDATA/FONT/FUZZ.FNT", AsText(data, size));
  WriteInput(dir, "GEO/FONT/OTHER.FNT", AsText(data, size));
  testing::TestPlatform platform(dir.path());
  FontInventory inventory;
  // Without a font cache, the font files alone make the installation.
  LoadInstallation(platform, inventory);
  FUZZ_CHECK(platform.console.empty());
  const std::vector<RefusedFont>& refused = inventory.refused();
  FUZZ_CHECK(refused.size() == (accepted ? 0u : 2u));
  for (const RefusedFont& file : refused) FUZZ_CHECK(file.reason == RefusalReason::kDamaged);
  const std::vector<InstalledFont>& fonts = inventory.fonts();
  if (accepted) {
    FUZZ_CHECK(platform.device.empty());
    FUZZ_CHECK(fonts.size() == 1);
    const InstalledFont& font = fonts[0];
    FUZZ_CHECK(font.id == header.id);
    FUZZ_CHECK(font.maker == MakerOf(header.maker));
    FUZZ_CHECK(font.name == header.name);
    FUZZ_CHECK(font.source == "FUZZ.FNT");
    FUZZ_CHECK(font.kind == FontSource::kFontFile);
  } else {
    FUZZ_CHECK(fonts.empty());
    // One notice for each file, naming it by its host path.
    FUZZ_CHECK(platform.device.find("/GEO/USERDATA/FONT/FUZZ.FNT\r\n") != std::string::npos);
    FUZZ_CHECK(platform.device.find("/GEO/FONT/OTHER.FNT\r\n") != std::string::npos);
  }
  CheckInventory(inventory);
  CheckListing(dir.path(), inventory);
  return 0;
}
