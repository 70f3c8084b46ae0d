/*
 * Splits the pieces of an INI file into lines and keeps the few values the font inventory asks
 * for. Feed collects bytes in a line buffer until a line end and hands the line to TakeLine, which
 * follows the current section and stores the values. Finish must come after the last Feed, or a
 * last line without a line end is lost. ReadGeosIni makes these calls for a whole file.
 */
#include "fonts/geos_ini.h"

#include <vector>

namespace velor {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// A decimal number at the start of `text` (blanks before it allowed), in
// 16-bit arithmetic; none without a digit.
std::optional<std::uint16_t> DecimalValue(std::string_view text) {
  text = TrimBlanks(text);
  std::uint32_t value = 0;
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    // Masking at each step gives the same result as masking once at the end and keeps a long run
    // of digits from overflowing 32 bits: 70000 becomes 4464.
    value = (value * 10 + static_cast<std::uint32_t>(text[digits] - '0')) & 0xFFFF;
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

}  // namespace

std::string GeosIni::KeyForm(std::string_view text) {
  std::string form;
  form.reserve(text.size());
  for (char c : text) {
    if (IsBlank(c)) continue;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    form.push_back(c);
  }
  return form;
}

void GeosIni::Feed(std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t end = 0;
    while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') ++end;
    const std::string_view part = bytes.substr(0, end);
    if (!lineCut_) {
      // line_ holds at most kMaxLine bytes, so this difference cannot wrap below zero.
      const std::size_t room = kMaxLine - line_.size();
      line_.append(part.substr(0, room));
      if (part.size() > room) lineCut_ = true;
    }
    if (end == bytes.size()) return;  // the line goes on in the next piece
    // A "\r\n" ends two lines here; the second is empty and TakeLine passes over it.
    TakeLine(line_);
    line_.clear();
    lineCut_ = false;
    bytes.remove_prefix(end + 1);
  }
}

void GeosIni::Finish() {
  if (!line_.empty()) TakeLine(line_);
  line_.clear();
  lineCut_ = false;
}

void GeosIni::TakeLine(std::string_view line) {
  line = TrimBlanks(line);
  if (line.empty() || line.front() == ';') return;
  if (line.front() == '[') {
    std::string_view name = line.substr(1);
    const std::size_t close = name.find(']');
    // Without a closing bracket the rest of the line is the section name.
    if (close != std::string_view::npos) name = name.substr(0, close);
    const std::string form = KeyForm(name);
    section_ = form == "fontmapping" ? Section::kFontMapping
               : form == "system"    ? Section::kSystem
                                     : Section::kOther;
    return;
  }
  if (section_ == Section::kOther) return;
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return;
  const std::string key = KeyForm(line.substr(0, equals));
  const std::string_view value = TrimBlanks(line.substr(equals + 1));
  if (section_ == Section::kFontMapping) {
    if (key.empty() || mapping_.count(key) != 0) return;
    // The first occurrence counts, even when its value is no number.
    mapping_.emplace(key, DecimalValue(value));
  } else if (key == "fontid" && !fontIdSeen_) {
    // Set even when the value is empty, so that a later fontid cannot replace the first.
    fontIdSeen_ = true;
    fontId_.assign(value);
  }
}

std::optional<std::uint16_t> GeosIni::FontMapping(std::string_view family) const {
  const auto found = mapping_.find(KeyForm(family));
  if (found == mapping_.end()) return std::nullopt;
  return found->second;
}

int ReadGeosIni(Platform& platform, std::string_view path, GeosIni& ini) {
  int handle = -1;
  int status = platform.OpenFile(path, OpenStatus::kOld, Access::kRead, handle);
  if (status != kStatusOk) return status;
  std::vector<char> piece(64 * 1024);
  for (;;) {
    std::size_t got = 0;
    status = platform.ReadFile(handle, piece.data(), piece.size(), got);
    if (status != kStatusOk || got == 0) break;
    ini.Feed(std::string_view(piece.data(), got));
  }
  // Runs after a failed read too, so that the part of a line that came before the failure is still
  // taken.
  ini.Finish();
  platform.CloseFile(handle);
  return status;
}

}  // namespace velor
