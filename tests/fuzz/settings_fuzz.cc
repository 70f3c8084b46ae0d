// Fuzzes the settings reader and the GeoWorks directory prompt: the input
// is VELOR.INI, and its first lines are also the answers typed at the
// prompt, after which the input ends. GEO below the working directory is a
// GeoWorks directory with one installed font. The configuration never
// fails on a writable settings file; once it has loaded from a path without
// a zero byte, the inventory holds exactly that font, and when the input
// ends it holds nothing. The file is
// either left as it was (no prompt) or holds the five lines the prompt
// writes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.h"
#include "console/record.h"
#include "fonts/inventory.h"
#include "fuzz/fuzz_files.h"
#include "support/test_platform.h"

namespace velor::fuzz {
namespace {

constexpr std::size_t kMostAnswers = 4;

// One font record at the start of a block of its own.
std::string FontBufferFile() {
  std::string file(256, '\0');
  file[2] = 0x34;
  file[3] = 0x12;
  file[5] = 0x10;
  file.replace(7, 9, "URW Roman");
  return file;
}

}  // namespace
}  // namespace velor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velor;
  using namespace velor::fuzz;
  const testing::TempDir& dir = WorkDirectory({"GEO/FONT"});
  static const bool installed = [&] {
    WriteInput(dir, "GEO/FONT/FONTBUF", FontBufferFile());
    return true;
  }();
  FUZZ_CHECK(installed);
  const std::string_view bytes = AsText(data, size);
  WriteInput(dir, "VELOR.INI", bytes);

  testing::TestPlatform platform(dir.path());
  for (std::size_t start = 0; start < bytes.size() && platform.lines.size() < kMostAnswers;) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    platform.lines.emplace_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  const std::size_t answers = platform.lines.size();
  FontInventory inventory;
  PathText geosPath;
  ConfigResult result;
  {
    Console console(platform);
    result = LoadGeosConfiguration(platform, console, "VELOR.INI", Language::kGerman, inventory,
                                   geosPath);
    console.Finish();
  }
  FUZZ_CHECK(result == ConfigResult::kLoaded || result == ConfigResult::kInputEnded);
  FUZZ_CHECK(platform.standardError.empty());
  if (result == ConfigResult::kLoaded) {
    const std::vector<InstalledFont>& fonts = inventory.fonts();
    for (std::size_t i = 0; i < fonts.size(); ++i) {
      if (i > 0) FUZZ_CHECK(fonts[i - 1].id < fonts[i].id);
      FUZZ_CHECK(inventory.Find(fonts[i].id) == &fonts[i]);
    }
    // Only GEO has fonts: whatever path led there, its one font was loaded.
    // A zero byte ends a name, so a path holding one may lead anywhere, the
    // settings file taken for a font cache too.
    if (geosPath.Trimmed().find('\0') == std::string_view::npos) {
      FUZZ_CHECK(fonts.size() == 1);
      FUZZ_CHECK(fonts[0].id == 0x1234 && fonts[0].name == "URW Roman" &&
                 fonts[0].kind == FontSource::kFontCache);
    }
  } else {
    FUZZ_CHECK(inventory.empty());
    FUZZ_CHECK(platform.lines.empty() || platform.lines.size() < answers);
  }

  const std::string written = dir.ReadFile("VELOR.INI");
  if (platform.lines.size() == answers) {
    // No answer was taken: the file is the user's own.
    FUZZ_CHECK(written == bytes);
  } else if (written != bytes) {
    const std::string frame = std::string(kSettingsFrame) + "\r\n";
    const std::string head = frame + std::string(kSettingsTitle) + "\r\n" +
                             std::string(kSettingsNote) + "\r\n" + frame +
                             std::string(kSettingsKeyLine);
    FUZZ_CHECK(written.compare(0, head.size(), head) == 0);
  }
  return 0;
}
