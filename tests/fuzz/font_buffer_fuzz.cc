// Fuzzes the font buffer loader: the input is FONT\FONTBUF. below a
// GeoWorks directory. It is loaded into a table of the run's capacity and
// into one of three entries, which must hold the first three fonts of the
// other and say so exactly when the file holds more.
#include <cstddef>
#include <cstdint>

#include "console/record.h"
#include "docscan/block_reader.h"
#include "fonts/font_buffer.h"
#include "fuzz/fuzz_files.h"
#include "support/test_platform.h"

namespace velor::fuzz {
namespace {

// A font buffer table in storage of its own, obtained once.
template <int kCapacity>
struct Table {
  Table() {
    table.ids = ids;
    table.names = names;
    table.capacity = kCapacity;
  }
  std::uint16_t ids[kCapacity] = {};
  FixedText<16> names[kCapacity];
  FontBufferTable table;
};

int Load(testing::TestPlatform& platform, FontBufferTable& table) {
  Console console(platform);
  const int status = LoadFontBuffer(platform, console, Language::kEnglish, "GEO", table);
  console.Finish();
  return status;
}

}  // namespace
}  // namespace velor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velor;
  using namespace velor::fuzz;
  static Table<500> full;
  static Table<3> small;
  const testing::TempDir& dir = WorkDirectory({"GEO/FONT"});
  WriteInput(dir, "GEO/FONT/FONTBUF", AsText(data, size));

  testing::TestPlatform platform(dir.path());
  const int fullStatus = Load(platform, full.table);
  FUZZ_CHECK(fullStatus == kStatusOk || fullStatus == kEndOfBlocks);
  FUZZ_CHECK(full.table.count >= 0 && full.table.count <= full.table.capacity);
  // Records are 32 bytes apart at least: a smaller file cannot fill the table.
  const bool fits = size < 500 * 32;
  if (fits) FUZZ_CHECK(platform.device.empty());
  platform.device.clear();

  const int smallStatus = Load(platform, small.table);
  FUZZ_CHECK(smallStatus == kStatusOk || smallStatus == kEndOfBlocks);
  const int kept = full.table.count < 3 ? full.table.count : 3;
  FUZZ_CHECK(small.table.count == kept);
  for (int i = 0; i < kept; ++i) {
    FUZZ_CHECK(small.ids[i] == full.ids[i]);
    FUZZ_CHECK(small.names[i] == full.names[i]);
  }
  if (fits) FUZZ_CHECK(platform.device.empty() == (full.table.count <= 3));
  return 0;
}
