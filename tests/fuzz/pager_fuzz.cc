// Fuzzes the pager: the input's first two bytes give a number of lines,
// the third whether paging is on and the language, the rest are the keys
// typed at the pauses. The lines are written by the paging protocol and
// held against a model of the pauses: one after every 24 lines, each
// taking one key (two for an extended key, 0 and its code), Escape and
// Ctrl-C (also as an extended key) ending the output, the end of the keys
// going on. The lines written, the prompts shown, the keys used and where
// the output stopped must all agree with the model.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/pager.h"
#include "console/record.h"
#include "fuzz/fuzz_files.h"
#include "support/test_platform.h"

namespace velor::fuzz {
namespace {

struct Outcome {
  std::size_t written = 0;
  std::size_t pauses = 0;
  std::size_t keysUsed = 0;
  bool stopped = false;
};

Outcome Model(std::size_t lines, bool paging, std::string_view keys) {
  Outcome out;
  long counter = 0;
  for (std::size_t line = 0; line < lines; ++line) {
    ++counter;
    if (paging && counter >= 24) {
      counter = 0;
      ++out.pauses;
      if (out.keysUsed < keys.size()) {
        int code = static_cast<signed char>(keys[out.keysUsed++]);
        bool special = code <= 31;
        if (code == 0) {
          code = out.keysUsed < keys.size() ? static_cast<signed char>(keys[out.keysUsed++]) : 0;
          special = true;
        }
        if (special && (code == 3 || code == 27)) {
          out.stopped = true;
          return out;
        }
      }
    }
    ++out.written;
  }
  return out;
}

std::size_t Count(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos;
       at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

}  // namespace
}  // namespace velor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velor;
  using namespace velor::fuzz;
  if (size < 3) return -1;
  const std::size_t lines = (data[0] | (data[1] << 8)) % 2000;
  const bool paging = (data[2] & 1) != 0;
  const Language language = (data[2] & 2) != 0 ? Language::kGerman : Language::kEnglish;
  const std::string_view keys = AsText(data + 3, size - 3);

  testing::TestPlatform platform;
  platform.keys = std::string(keys);
  LineCount counter = 0;
  std::size_t written = 0;
  bool stopped = false;
  {
    Console console(platform);
    for (std::size_t line = 0; line < lines; ++line) {
      if (!EmitLine(console, Channel::kConsole, counter, paging, language, "#line")) {
        stopped = true;
        break;
      }
      ++written;
    }
    FUZZ_CHECK(!console.failed());
    console.Finish();
  }
  const Outcome expected = Model(lines, paging, keys);
  FUZZ_CHECK(written == expected.written);
  FUZZ_CHECK(stopped == expected.stopped);
  FUZZ_CHECK(stopped == (counter == kStopRequest));
  FUZZ_CHECK(keys.size() - platform.keys.size() == expected.keysUsed);
  FUZZ_CHECK(Count(platform.console, "#line") == expected.written);
  FUZZ_CHECK(Count(platform.console, language == Language::kGerman ? "Taste" : "<ANY KEY>") ==
             expected.pauses);
  return 0;
}
