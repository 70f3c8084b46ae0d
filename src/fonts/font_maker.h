// A font identifier names its maker in its top four bits and its face in the
// low twelve; the same face from another maker keeps the low twelve bits.
// This module holds the maker values the system knows and their names, as
// the font listing shows them.
#ifndef VELOR_FONTS_FONT_MAKER_H_
#define VELOR_FONTS_FONT_MAKER_H_

#include <cstdint>
#include <string>

#include "base/language.h"

namespace velor {

inline constexpr std::uint16_t kMakerBitmap = 0x0000;
inline constexpr std::uint16_t kMakerNimbus = 0x1000;
inline constexpr std::uint16_t kMakerAdobe = 0x2000;
inline constexpr std::uint16_t kMakerBitstream = 0x3000;
inline constexpr std::uint16_t kMakerAgfa = 0x4000;
inline constexpr std::uint16_t kMakerTrueType = 0x5000;

// The maker part of an identifier or of a maker value.
constexpr std::uint16_t MakerOf(std::uint16_t value) {
  return static_cast<std::uint16_t>(value & 0xF000);
}
// The face part of an identifier: the same between makers.
constexpr std::uint16_t FaceOf(std::uint16_t id) { return static_cast<std::uint16_t>(id & 0x0FFF); }

// The maker's name in `language` ("bitmap", "Nimbus", "TrueType", ...);
// makers the system does not name are shown as "maker 7" ("Hersteller 7").
std::string MakerName(std::uint16_t maker, Language language);

}  // namespace velor

#endif  // VELOR_FONTS_FONT_MAKER_H_
