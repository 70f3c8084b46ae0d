// Fuzzes a whole run: the input is split at every pair of 0xFF bytes; the
// first piece holds the arguments (separated by blanks or NUL bytes), each
// further piece, up to eight, becomes a file of the document tree (in the
// start directory, a subdirectory, under short and long host names). The
// run goes over that tree with a settings file, an installed font and the
// font database beside the program; keys for the pauses are whatever the
// last piece holds; arguments that could lead out of that tree are left
// out. The run must end with status 0 or 1 (2 only for a name that names
// nothing) and leave every document, the settings file and the font files
// as they were.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "driver/run.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/run_inputs.h"
#include "support/geos_fixture.h"
#include "support/test_platform.h"

namespace velor::fuzz {
namespace {}  // namespace
}  // namespace velor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velor;
  using namespace velor::fuzz;
  const testing::TempDir& dir =
      WorkDirectory({"prog", "geo", "geo/FONT", "docs", "docs/sub", "docs/sub/deep"});
  static const std::string fontBuffer = testing::FontBufferBytes({{0x1000, "URW Roman"}});
  static const std::string settings = "geospath = " + dir.Host("geo") + "\r\n";
  static const std::string database = "1001 Database Font\r\n";
  WriteInput(dir, "geo/FONT/FONTBUF", fontBuffer);
  WriteInput(dir, "prog/VELOR.INI", settings);
  WriteInput(dir, "prog/VELOR.DAT", database);

  const std::vector<std::string_view> pieces = Pieces(AsText(data, size));
  const std::vector<std::string> arguments = Arguments(pieces[0], LeavesTheTree);
  for (std::size_t i = 0; i < std::size(kNames); ++i) {
    const std::string name = std::string("docs/") + kNames[i];
    // Files of earlier inputs are emptied, not left to be read again.
    WriteInput(dir, name, i + 1 < pieces.size() ? pieces[i + 1] : std::string_view());
  }

  testing::TestPlatform platform(dir.Host("docs"));
  platform.programPath = dir.Dos("prog/velor");
  platform.keys = std::string(pieces.back());
  const int status = Run(platform, arguments);
  // 2 only for a name without wildcards that names nothing: every file of
  // the tree can be read.
  const bool notFound = SaysANameNamedNothing(platform.both);
  FUZZ_CHECK(status == 0 || status == 1 || (status == 2 && notFound));

  CheckDocumentsUnchanged(dir, pieces);
  FUZZ_CHECK(dir.ReadFile("geo/FONT/FONTBUF") == fontBuffer);
  FUZZ_CHECK(dir.ReadFile("prog/VELOR.DAT") == database);
  // The settings file names a GeoWorks directory that holds the font
  // buffer file: no prompt, so it is never rewritten.
  FUZZ_CHECK(dir.ReadFile("prog/VELOR.INI") == settings);
  return 0;
}
