// Builders for the font files of a GeoWorks installation made by the tests:
// a font cache FONTBUF laid out as the system writes it (a font heap whose
// list chunk names an information chunk per font) and the header of a
// font file (.FNT). Each gives the file's bytes.
//
//   const std::string cache = FontCacheHeap({{0x0202, 0x0000, "Berkeley", "Berkeley.fnt"}});
//   dir.WriteFile("GEOS/PRIVDATA/FONTBUF", cache);
#ifndef VELOR_TESTS_SUPPORT_FONT_FIXTURE_H_
#define VELOR_TESTS_SUPPORT_FONT_FIXTURE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace velor::testing {

// One font of the cache.
struct CachedFontEntry {
  std::uint16_t id;
  std::uint16_t maker;
  std::string name;      // up to 20 bytes in the GeoWorks set; shorter ends in a zero
  std::string fileName;  // the list entry's file name, up to 36 bytes
};

// A font heap: header, handle table, the list chunk 0x10, three further
// chunks (0x12-0x16) and one information chunk per font, in list order.
std::string FontCacheHeap(const std::vector<CachedFontEntry>& fonts);

// The offset of font `index`'s list entry in FontCacheHeap's bytes, so that
// a test can damage it.
std::size_t FontCacheListEntryOffset(const std::vector<CachedFontEntry>& fonts, std::size_t index);

// The header of a font file: "BSWF", version, identifier, maker, family
// byte and a name of up to 20 bytes; then zeros up to `size` bytes.
std::string FontFileBytes(std::uint16_t id, std::uint16_t maker, const std::string& name,
                          std::size_t size = 145);

}  // namespace velor::testing

#endif  // VELOR_TESTS_SUPPORT_FONT_FIXTURE_H_
