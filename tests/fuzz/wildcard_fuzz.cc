// Fuzzes the wildcard matcher: the input's first 12 bytes are the pattern,
// the next 12 the name (blank-padded when the input is shorter). Besides
// running the match, it checks three rules every pattern obeys: "*.*"
// selects every name, the case of the pattern's letters a to z does not
// matter, and an upper-case 8.3 name without wildcards or blanks selects
// itself.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_files.h"
#include "search/wildcard.h"

namespace velor::fuzz {
namespace {

FixedText<12> Field(std::string_view bytes, std::size_t from) {
  return FixedText<12>(from < bytes.size() ? bytes.substr(from, 12) : std::string_view());
}

FixedText<12> WithCase(const FixedText<12>& text, bool upper) {
  FixedText<12> changed = text;
  for (std::size_t pos = 1; pos <= 12; ++pos) {
    const char c = text.At(pos);
    if (upper && c >= 'a' && c <= 'z') changed.SetAt(pos, static_cast<char>(c - 'a' + 'A'));
    if (!upper && c >= 'A' && c <= 'Z') changed.SetAt(pos, static_cast<char>(c - 'A' + 'a'));
  }
  return changed;
}

// A name as the directory search delivers it: an 8.3 name in upper case,
// without wildcards or blanks.
bool IsPlainName(const FixedText<12>& name) {
  const std::string_view text = name.Trimmed();
  if (text.empty()) return false;
  for (char c : text) {
    if (c == ' ' || c == '*' || c == '?' || (c >= 'a' && c <= 'z')) return false;
  }
  const std::size_t dot = text.find('.');
  if (dot == std::string_view::npos) return text.size() <= 8;
  if (text == "." || text == "..") return true;
  const std::string_view ext = text.substr(dot + 1);
  return dot <= 8 && ext.size() <= 3 && ext.find('.') == std::string_view::npos;
}

}  // namespace
}  // namespace velor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velor;
  using namespace velor::fuzz;
  const std::string_view bytes = AsText(data, size);
  const FixedText<12> pattern = Field(bytes, 0);
  const FixedText<12> name = Field(bytes, 12);

  const bool selected = MatchFileName(pattern, name) == 0;
  FUZZ_CHECK((MatchFileName(WithCase(pattern, true), name) == 0) == selected);
  FUZZ_CHECK((MatchFileName(WithCase(pattern, false), name) == 0) == selected);
  FUZZ_CHECK(MatchFileName(FixedText<12>("*.*"), name) == 0);
  if (IsPlainName(name)) FUZZ_CHECK(MatchFileName(name, name) == 0);
  return 0;
}
