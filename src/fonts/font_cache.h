// The font cache FONTBUF is the system's font information heap written
// whole: a local-memory heap whose chunk 0x10 lists the available fonts,
// each entry naming the chunk with the font's identifier, maker and name.
// ReadFontCacheHeap follows that list; LoadFontCache finds the file below
// the GeoWorks directory and, when it is not such a heap (an older or a
// damaged cache), takes the font records found by their byte pattern
// instead, as earlier versions of this program did.
#ifndef VELOR_FONTS_FONT_CACHE_H_
#define VELOR_FONTS_FONT_CACHE_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "console/record.h"
#include "fonts/inventory.h"
#include "platform/platform.h"

namespace velor {

// The source named for fonts of the cache.
inline constexpr std::string_view kFontCacheSource = "FONTBUF";

// True when the bytes are a font information heap whose list and every
// information chunk it names lie inside them; `fonts` then holds one entry
// per list entry, in list order (source FONTBUF). False, `fonts` untouched,
// otherwise.
bool ReadFontCacheHeap(const std::uint8_t* data, std::size_t size,
                       std::vector<InstalledFont>& fonts);

// Reads the font cache below `directory` (a DOS path that ends in a
// separator): FONT\FONTBUF., or when that does not exist PRIVDATA\FONTBUF.,
// and appends its fonts to `fonts`. Returns kStatusNotFound when neither
// exists; the status of a failure to open or read it, reported on the
// console device as " Error <status> reading <name>" (the fonts found before
// it are kept); otherwise 0.
int LoadFontCache(Platform& platform, Console& console, std::string_view directory,
                  std::vector<InstalledFont>& fonts);

}  // namespace velor

#endif  // VELOR_FONTS_FONT_CACHE_H_
