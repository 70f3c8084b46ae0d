/*
 * Turns the top four bits of a maker value or of a whole identifier into a display name, in the
 * wanted language where the name is a common word.
 */
#include "fonts/font_maker.h"

#include <string_view>

namespace velor {

std::string MakerName(std::uint16_t maker, Language language) {
  switch (MakerOf(maker) >> 12) {
    case 0x0:
      return std::string(Pick(language, "bitmap", "Bitmap"));
    case 0x1:
      return "Nimbus";
    case 0x2:
      return "Adobe";
    case 0x3:
      return "Bitstream";
    case 0x4:
      return "Agfa";
    case 0x5:
      return "TrueType";
    case 0xC:
      return std::string(Pick(language, "public", "frei"));
    case 0xD:
      return "A-Tech";
    case 0xE:
      return "Micrologic";
    case 0xF:
      return std::string(Pick(language, "printer", "Drucker"));
    default:
      break;
  }
  // The values 0x6 to 0xB get here: 0x7204 is masked to 0x7000, shifted down to 7 and shown as
  // "maker 7".
  std::string name(Pick(language, "maker ", "Hersteller "));
  name += "0123456789ABCDEF"[MakerOf(maker) >> 12];
  return name;
}

}  // namespace velor
