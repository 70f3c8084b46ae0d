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
#include "support/geos_fixture.h"
#include "support/test_platform.h"

namespace velor::fuzz {
namespace {

constexpr std::size_t kMostArguments = 8;
constexpr const char* kNames[] = {"DOC.000", "sub/LETTER.GEO", "Long name.000", "sub/deep/X.000",
                                  "A.B",     "lower.geo",      "sub/Other.000", "NOEXT"};

std::vector<std::string_view> Pieces(std::string_view input) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = input.find("\xFF\xFF", start);
    if (at == std::string_view::npos || pieces.size() == std::size(kNames)) {
      pieces.push_back(input.substr(start));
      return pieces;
    }
    pieces.push_back(input.substr(start, at - start));
    start = at + 2;
  }
}

// True for an argument that could lead the run out of the tree of the
// input: a drive, a root or parent directory, a host path. A walk of the
// whole machine is what the program should do with it, but no input of
// this target.
bool LeavesTheTree(std::string_view argument) {
  if (argument.find('\\') != std::string_view::npos) return true;
  if (argument.find("..") != std::string_view::npos) return true;
  if (argument.front() == '/') {
    const bool switchLetter =
        argument.size() > 1 && std::isalpha(static_cast<unsigned char>(argument[1]));
    return !switchLetter || argument.find('/', 1) != std::string_view::npos;
  }
  if (argument.front() == '~') return true;
  // The copies of --replace-fonts go to a host path as given (relative to
  // the process's own directory), and --font-map reads one.
  if (argument.starts_with("--replace-fonts") || argument.starts_with("--font-map")) return true;
  return argument.find(':') != std::string_view::npos;
}

std::vector<std::string> Arguments(std::string_view piece) {
  std::vector<std::string> arguments;
  std::string current;
  // After "--" an argument such as "/S" is a file specification: a file S
  // in the root directory, whose search walks the whole machine.
  bool switchesEnded = false;
  const auto take = [&] {
    if (switchesEnded && current.starts_with('/')) current.clear();
    if (current == "--") switchesEnded = true;
    if (!current.empty() && !LeavesTheTree(current)) arguments.push_back(current);
    current.clear();
  };
  for (const char c : piece) {
    if (c == ' ' || c == '\0') {
      take();
    } else {
      current += c;
    }
  }
  take();
  if (arguments.size() > kMostArguments) arguments.resize(kMostArguments);
  return arguments;
}

}  // namespace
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
  const std::vector<std::string> arguments = Arguments(pieces[0]);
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
  const bool notFound =
      platform.both.find("Datei oder Verzeichnis nicht gefunden: ") != std::string::npos ||
      platform.both.find("File or directory not found: ") != std::string::npos;
  FUZZ_CHECK(status == 0 || status == 1 || (status == 2 && notFound));

  for (std::size_t i = 0; i < std::size(kNames); ++i) {
    const std::string name = std::string("docs/") + kNames[i];
    FUZZ_CHECK(dir.ReadFile(name) == (i + 1 < pieces.size() ? pieces[i + 1] : std::string_view()));
  }
  FUZZ_CHECK(dir.ReadFile("geo/FONT/FONTBUF") == fontBuffer);
  FUZZ_CHECK(dir.ReadFile("prog/VELOR.DAT") == database);
  // The settings file names a GeoWorks directory that holds the font
  // buffer file: no prompt, so it is never rewritten.
  FUZZ_CHECK(dir.ReadFile("prog/VELOR.INI") == settings);
  return 0;
}
