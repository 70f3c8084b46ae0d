// Fuzzes the font database loader: the input is VELOR.DAT in the program's
// directory, loaded into a table obtained as the run obtains it. Every
// entry needs a line of its own and carries its "*" mark; the table stays
// within the capacity it holds, however often it had to grow.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "console/record.h"
#include "driver/work_tables.h"
#include "fonts/font_database.h"
#include "fuzz/fuzz_files.h"
#include "support/test_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velor;
  using namespace velor::fuzz;
  const testing::TempDir& dir = WorkDirectory({"PROG"});
  const std::string_view bytes = AsText(data, size);
  WriteInput(dir, "PROG/VELOR.DAT", bytes);

  testing::TestPlatform platform(dir.path());
  // The table of the run's capacity, obtained from the platform as the run
  // obtains it, because the loader may give it back for a larger one.
  FontDatabaseTable table;
  int status = kStatusOk;
  table.ids = static_cast<std::uint16_t*>(
      platform.AllocateTable(kFontDatabaseCapacity * sizeof(std::uint16_t), status));
  table.names = static_cast<FixedText<17>*>(
      platform.AllocateTable(kFontDatabaseCapacity * sizeof(FixedText<17>), status));
  FUZZ_CHECK(table.ids != nullptr && table.names != nullptr);
  std::uninitialized_default_construct_n(table.names, kFontDatabaseCapacity);
  table.capacity = kFontDatabaseCapacity;
  Console console(platform);
  LoadFontDatabase(platform, console, "PROG\\", table);
  console.Finish();

  FUZZ_CHECK(!console.failed());
  FUZZ_CHECK(platform.both.empty() && platform.standardError.empty());
  FUZZ_CHECK(table.count >= 0 && table.count <= table.capacity);
  std::size_t lines = bytes.empty() ? 0 : 1;
  for (char c : bytes) lines += c == '\n' ? 1 : 0;
  FUZZ_CHECK(static_cast<std::size_t>(table.count) <= lines);
  for (int i = 0; i < table.count; ++i) FUZZ_CHECK(table.names[i].At(1) == '*');
  platform.FreeTable(table.ids);
  platform.FreeTable(table.names);
  return 0;
}
