// Fuzzes the GEOS.INI reader: the input is the file. It is read whole, in
// pieces of sizes taken from the input, and from a file through the
// platform; all three agree with a model that splits the whole text into
// lines first (a line ends at CR or LF, only its first 1024 bytes count)
// on every key the text holds, in any spelling of blanks and case, and on
// the default font's name. Lines appended in another section change
// nothing; a key appended in [FontMapping] is found unless the text had it
// first, and so is a fontid appended in [system]. Every reading takes time
// in proportion to the input (libFuzzer's -timeout catches more).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fonts/geos_ini.h"
#include "fuzz/fuzz_files.h"
#include "support/test_platform.h"

namespace velor::fuzz {
namespace {

constexpr std::size_t kMaxLine = 1024;

std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::string Form(std::string_view text) {
  std::string form;
  for (const char c : text) {
    if (c == ' ' || c == '\t') continue;
    form.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
  }
  return form;
}

// What the reader must make of the whole text.
struct Model {
  std::unordered_map<std::string, std::optional<std::uint16_t>> mapping;
  std::vector<std::string> keys;  // as written, in order of first occurrence
  std::string fontId;
  bool fontIdSeen = false;

  explicit Model(std::string_view text) {
    enum { kOther, kMapping, kSystem } section = kOther;
    std::size_t start = 0;
    while (start <= text.size()) {
      std::size_t end = start;
      while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
      // The last piece of a text that ends in a line end is no line.
      if (end == text.size() && start == end) break;
      std::string_view line = text.substr(start, end - start).substr(0, kMaxLine);
      start = end + 1;
      line = Trim(line);
      if (line.empty() || line[0] == ';') continue;
      if (line[0] == '[') {
        const std::string name = Form(line.substr(1, line.find(']', 1) - 1));
        section = name == "fontmapping" ? kMapping : name == "system" ? kSystem : kOther;
        continue;
      }
      const std::size_t equals = line.find('=');
      if (section == kOther || equals == std::string_view::npos) continue;
      const std::string key = Form(line.substr(0, equals));
      const std::string_view value = Trim(line.substr(equals + 1));
      if (section == kMapping) {
        if (key.empty() || mapping.count(key) != 0) continue;
        std::optional<std::uint16_t> number;
        std::uint32_t n = 0;
        for (std::size_t i = 0; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
          n = (n * 10 + static_cast<std::uint32_t>(value[i] - '0')) % 65536;
          number = static_cast<std::uint16_t>(n);
        }
        mapping.emplace(key, number);
        keys.emplace_back(line.substr(0, equals));
      } else if (key == "fontid" && !fontIdSeen) {
        fontIdSeen = true;
        fontId.assign(value);
      }
    }
  }
};

// Feeds `text` in pieces whose sizes cycle through `sizes`.
GeosIni InPieces(std::string_view text, const std::vector<std::size_t>& sizes) {
  GeosIni ini;
  std::size_t next = 0;
  while (!text.empty()) {
    const std::size_t n = std::min(text.size(), sizes[next++ % sizes.size()]);
    ini.Feed(text.substr(0, n));
    text.remove_prefix(n);
  }
  ini.Finish();
  return ini;
}

GeosIni Whole(std::string_view text) {
  GeosIni ini;
  ini.Feed(text);
  ini.Finish();
  return ini;
}

// The reader agrees with the model on every key the model holds (as
// written and in another spelling), on keys it does not hold, and on the
// default font.
void CheckAgainst(const GeosIni& ini, const Model& model) {
  FUZZ_CHECK(ini.systemFontId() == model.fontId);
  std::size_t checked = 0;
  for (const std::string& written : model.keys) {
    const std::string form = Form(written);
    FUZZ_CHECK(GeosIni::KeyForm(written) == form);
    const std::optional<std::uint16_t> value = model.mapping.at(form);
    FUZZ_CHECK(ini.FontMapping(written) == value);
    // Blanks anywhere and another case of a-z name the same key.
    std::string spelled = " ";
    for (const char c : form) {
      spelled.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c);
      spelled.push_back('\t');
    }
    FUZZ_CHECK(ini.FontMapping(spelled) == value);
    // A key the text does not hold.
    const std::string other = form + "\x01";
    if (model.mapping.count(other) == 0) FUZZ_CHECK(!ini.FontMapping(other).has_value());
    if (++checked == 2000) break;  // enough for one input
  }
  FUZZ_CHECK(!ini.FontMapping("").has_value());
}

}  // namespace
}  // namespace velor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velor;
  using namespace velor::fuzz;
  const std::string_view text = AsText(data, size);
  const Model model(text);

  CheckAgainst(Whole(text), model);
  const std::size_t a = size > 0 ? data[0] : 1;
  const std::size_t b = size > 1 ? data[size - 1] : 7;
  CheckAgainst(InPieces(text, {a % 17 + 1, 1023, 1, b * 13 + 1, 1025}), model);

  // Through the platform, in the pieces it reads.
  const testing::TempDir& dir = WorkDirectory({"GEO"});
  WriteInput(dir, "GEO/GEOS.INI", text);
  testing::TestPlatform platform(dir.path());
  GeosIni read;
  FUZZ_CHECK(ReadGeosIni(platform, "GEO\\GEOS.INI", read) == kStatusOk);
  CheckAgainst(read, model);
  GeosIni none;
  FUZZ_CHECK(ReadGeosIni(platform, "GEO\\NONE.INI", none) == kStatusNotFound);

  // Lines of another section change nothing.
  std::string other(text);
  other += "\n[Zfontmapping]\r\nfontid = zz\r\nAppended = 1\r\n[ paths ]\nsystem=2\n";
  CheckAgainst(Whole(other), model);

  // A key appended in its section is found unless the text had it.
  std::string more(text);
  more += "\r\n[ Font Mapping ]\r\n  Appended Key\t= 20992 \r\n[SYSTEM]\nfontid = univ\n";
  const GeosIni appended = Whole(more);
  const auto had = model.mapping.find("appendedkey");
  FUZZ_CHECK(appended.FontMapping("appendedKey") ==
             (had == model.mapping.end() ? std::optional<std::uint16_t>(20992) : had->second));
  FUZZ_CHECK(appended.systemFontId() == (model.fontIdSeen ? model.fontId : "univ"));
  return 0;
}
