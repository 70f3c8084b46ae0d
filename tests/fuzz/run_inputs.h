// The inputs of the whole-run fuzz targets (run_fuzz through the test
// platform, posix_run_fuzz through the real one): the arguments and the
// documents of a run, cut out of one fuzzed input.
#ifndef VELOR_TESTS_FUZZ_RUN_INPUTS_H_
#define VELOR_TESTS_FUZZ_RUN_INPUTS_H_

#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_files.h"
#include "support/temp_dir.h"

namespace velor::fuzz {

inline constexpr std::size_t kMostArguments = 8;
inline constexpr const char* kNames[] = {
    "DOC.000", "sub/LETTER.GEO", "Long name.000", "sub/deep/X.000",
    "A.B",     "lower.geo",      "sub/Other.000", "NOEXT"};

// The input cut at each "\xFF\xFF": the arguments, then the contents of
// the documents named in kNames, the rest in the last piece.
inline std::vector<std::string_view> Pieces(std::string_view input) {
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
// input: a drive, a root or parent directory, a host path, a place to
// write copies or to read a font map. A walk of the
// whole machine is what the program should do with it, but no input of
// this target.
inline bool LeavesTheTree(std::string_view argument) {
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

// The arguments of `piece` (separated by blanks or NUL bytes), at most
// kMostArguments, without those `leftOut` refuses.
template <typename LeftOut>
std::vector<std::string> Arguments(std::string_view piece, LeftOut leftOut) {
  std::vector<std::string> arguments;
  std::string current;
  // After "--" an argument such as "/S" is a file specification: a file S
  // in the root directory, whose search walks the whole machine.
  bool switchesEnded = false;
  const auto take = [&] {
    if (switchesEnded && current.starts_with('/')) current.clear();
    if (current == "--") switchesEnded = true;
    if (!current.empty() && !leftOut(current)) arguments.push_back(current);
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

// Whether the console text `notes` says that a name without wildcards named
// nothing: the one case in which a run over a tree of readable files ends
// with status 2.
inline bool SaysANameNamedNothing(std::string_view notes) {
  return notes.find("Datei oder Verzeichnis nicht gefunden: ") != std::string_view::npos ||
         notes.find("File or directory not found: ") != std::string_view::npos;
}

// Checks that the documents of `pieces` are still below docs/ of `dir` as
// they were written: a run reads them and never writes one.
inline void CheckDocumentsUnchanged(const testing::TempDir& dir,
                                    const std::vector<std::string_view>& pieces) {
  for (std::size_t i = 0; i < std::size(kNames); ++i) {
    const std::string name = std::string("docs/") + kNames[i];
    FUZZ_CHECK(dir.ReadFile(name) == (i + 1 < pieces.size() ? pieces[i + 1] : std::string_view()));
  }
}

}  // namespace velor::fuzz

#endif  // VELOR_TESTS_FUZZ_RUN_INPUTS_H_
