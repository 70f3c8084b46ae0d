// Fuzzes the command-line evaluation: the input, split at NUL bytes, is
// the argument list, evaluated in both start languages. The host root is
// fixed to hold "home" and "tmp", and today is 22 December 2026, so that
// the evaluation depends on the input alone. A rejection carries its
// message; accepted texts are upper case, a directory ends in "\", and
// evaluating the same arguments again gives the same result.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/messages.h"
#include "cmdline/date_time.h"
#include "cmdline/options.h"
#include "fuzz/fuzz_files.h"
#include "support/test_platform.h"

namespace velor::fuzz {
namespace {

class FixedRootPlatform : public testing::TestPlatform {
 public:
  bool HostRootHasEntry(std::string_view name) override { return name == "home" || name == "tmp"; }
};

bool HasLowerCase(std::string_view text) {
  for (char c : text) {
    if (c >= 'a' && c <= 'z') return true;
  }
  return false;
}

bool SameBound(const DateBound& a, const DateBound& b) {
  return a.set == b.set && a.date == b.date && a.time == b.time;
}

// Whether two evaluations set everything alike.
bool Same(const RunOptions& a, const RunOptions& b) {
  return a.fileSpecSeen == b.fileSpecSeen && a.directoryGiven == b.directoryGiven &&
         a.fileNameGiven == b.fileNameGiven && a.directory.Full() == b.directory.Full() &&
         a.pattern.Full() == b.pattern.Full() && a.subdirectories == b.subdirectories &&
         a.paging == b.paging && a.allDates == b.allDates && a.knownFonts == b.knownFonts &&
         a.tokenGiven == b.tokenGiven && a.tokenFilter.Full() == b.tokenFilter.Full() &&
         a.languageSwitchSeen == b.languageSwitchSeen && a.pendingLanguage == b.pendingLanguage &&
         SameBound(a.after, b.after) && SameBound(a.before, b.before) && SameBound(a.on, b.on) &&
         a.helpRequested == b.helpRequested && a.errorMessage.Full() == b.errorMessage.Full();
}

Evaluation Check(const std::vector<std::string>& arguments, Language language,
                 const Messages& messages, FixedRootPlatform& platform, RunOptions& options) {
  options.pendingLanguage = language;
  const Evaluation evaluation =
      EvaluateCommandLine(arguments, language, messages, platform, options);
  switch (evaluation) {
    case Evaluation::kError:
      FUZZ_CHECK(options.errorMessage.Length() > 0);
      break;
    case Evaluation::kHelp:
      break;
    case Evaluation::kVersion: {
      // Only a "--version" before the end of the switches asks for it.
      bool asked = false;
      for (const std::string& argument : arguments) {
        if (argument == "--") break;
        if (argument == "--version") asked = true;
      }
      FUZZ_CHECK(asked);
      FUZZ_CHECK(options.errorMessage.Length() == 0);
      break;
    }
    case Evaluation::kOptions:
      FUZZ_CHECK(options.errorMessage.Length() == 0);
      if (options.directoryGiven) {
        FUZZ_CHECK(options.directory.Length() > 0);
        FUZZ_CHECK(options.directory.At(options.directory.Length()) == '\\');
      }
      FUZZ_CHECK(!HasLowerCase(options.directory.Full()));
      FUZZ_CHECK(!HasLowerCase(options.pattern.Full()));
      for (const DateBound* bound : {&options.after, &options.before, &options.on}) {
        if (!bound->set) continue;
        const int month = (bound->date >> 5) & 15;
        const int day = bound->date & 31;
        FUZZ_CHECK(month >= 1 && month <= 12 && day >= 1 && day <= 31);
        FUZZ_CHECK(bound->time == kNoTime || (bound->time >= 0 && bound->time <= 0xFFFF));
      }
      break;
  }
  return evaluation;
}

}  // namespace
}  // namespace velor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velor;
  using namespace velor::fuzz;
  static const Messages messages;
  const std::string_view bytes = AsText(data, size);
  std::vector<std::string> arguments;
  for (std::size_t start = 0; start <= bytes.size();) {
    std::size_t end = bytes.find('\0', start);
    if (end == std::string_view::npos) end = bytes.size();
    if (size > 0) arguments.emplace_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  FixedRootPlatform platform;
  RunOptions german;
  const Evaluation first = Check(arguments, Language::kGerman, messages, platform, german);
  RunOptions english;
  Check(arguments, Language::kEnglish, messages, platform, english);
  // Nothing is carried from one evaluation to the next.
  RunOptions again;
  FUZZ_CHECK(Check(arguments, Language::kGerman, messages, platform, again) == first);
  FUZZ_CHECK(Same(german, again));
  return 0;
}
