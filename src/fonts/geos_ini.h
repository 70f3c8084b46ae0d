// GeosIni holds what the font inventory needs from an installation's
// GEOS.INI: the [FontMapping] keys that fix a TrueType family's identifier
// and the [system] key fontid that names the default font. Section names and
// keys are compared without regard to blanks, tabs and the case of a-z. The
// file is read in pieces and in one pass, so that a binary, huge or
// line-end-less file costs time in proportion to its size and no more
// memory than a line's first kMaxLine bytes.
#ifndef VELOR_FONTS_GEOS_INI_H_
#define VELOR_FONTS_GEOS_INI_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/platform.h"

namespace velor {

class GeosIni {
 public:
  // The part of a line that is examined; the rest of a longer line is
  // passed over.
  static constexpr std::size_t kMaxLine = 1024;

  // Takes the next piece of the file.
  void Feed(std::string_view bytes);
  // Takes the last line when the file does not end in a line end.
  void Finish();

  // The [FontMapping] value for `family` (its first occurrence), or none
  // when the key is missing or its value holds no decimal number.
  std::optional<std::uint16_t> FontMapping(std::string_view family) const;
  // The [system] fontid value without blanks and tabs around it; empty when
  // there is none.
  const std::string& systemFontId() const { return fontId_; }

  // The form in which keys and section names are compared: without blanks
  // and tabs, a-z in lower case.
  static std::string KeyForm(std::string_view text);

 private:
  void TakeLine(std::string_view line);

  enum class Section { kOther, kFontMapping, kSystem };
  Section section_ = Section::kOther;
  std::string line_;
  bool lineCut_ = false;  // the current line passed kMaxLine
  std::unordered_map<std::string, std::optional<std::uint16_t>> mapping_;
  std::string fontId_;
  bool fontIdSeen_ = false;
};

// Reads `path` into `ini` through the platform. Returns 0, kStatusNotFound
// when there is no such file, or the status of a failure to read it (`ini`
// then holds what was read before it).
int ReadGeosIni(Platform& platform, std::string_view path, GeosIni& ini);

}  // namespace velor

#endif  // VELOR_FONTS_GEOS_INI_H_
