// Writes the example tree of the repository (examples/): a GeoWorks
// directory with its font buffer file and a few documents of both versions
// in subdirectories, using installed fonts, fonts of the shipped font
// database and fonts nobody knows.
//
//   velor_make_examples <directory>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/geos_fixture.h"

namespace {

using velor::testing::FontBufferBytes;
using velor::testing::GeosHeader;

bool Write(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// A document of 2 KiB whose records use `fonts`, one every 96 bytes.
std::string Document(const GeosHeader& header, std::initializer_list<std::uint16_t> fonts) {
  return velor::testing::DocumentWithFonts(header, fonts, 2048, 200, 96);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: velor_make_examples <directory>\n");
    return 2;
  }
  const std::filesystem::path root = argv[1];
  bool ok = true;
  // Installed in GeoWorks: URW Roman, Century Schoolbook, URW Sans.
  ok &= Write(
      root / "GEOWORKS/FONT/FONTBUF",
      FontBufferBytes({{0x1000, "URW Roman"}, {0x1001, "Century Schoolbk"}, {0x1200, "URW Sans"}}));
  // 2000 and 5200 are in VELOR.DAT; 7ABC and 6001 are known to nobody.
  ok &= Write(
      root / "DOCUMENT/LETTER.000",
      Document({.version = 2, .longName = "Letter to Grandma", .token = "WP00", .headerNumber = 3},
               {0x1000, 0x2000, 0x1000, 0x5200, 0x7ABC}));
  ok &= Write(root / "DOCUMENT/BRIEFE/EINLADUN.000",
              Document({.version = 2,
                        .longName = "Einladung zum Fr\x9Fhst\x9F"
                                    "ck",
                        .token = "WP00",
                        .headerNumber = 12},
                       {0x1001, 0x3000}));
  ok &= Write(
      root / "DOCUMENT/DRAW/POSTER.000",
      Document({.version = 2, .longName = "Summer Poster", .token = "DP00", .headerNumber = 1},
               {0x1200, 0x1200}));
  ok &= Write(root / "DOCUMENT/OLD/MEMO.000",
              Document({.version = 1, .longName = "Old Memo", .token = "WP00", .headerNumber = 42},
                       {0x1000, 0x0A01, 0x6001}));
  ok &= Write(root / "DOCUMENT/OLD/HALFDONE.000", Document({.version = 2,
                                                            .longName = "Half updated",
                                                            .token = "WP00",
                                                            .headerNumber = 2,
                                                            .protocol = 1},
                                                           {0x1000}));
  ok &= Write(root / "DOCUMENT/OLD/NOTES.TXT", "Not a GeoWorks document.\r\n");
  if (!ok) {
    std::fprintf(stderr, "velor_make_examples: cannot write below %s\n", argv[1]);
    return 1;
  }
  return 0;
}
