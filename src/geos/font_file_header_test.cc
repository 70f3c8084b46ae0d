/*
 * Checks the font header parser against built headers, against bytes it must refuse and against
 * one font from the corpus. Parse hands a std::string to the parser as raw bytes, so a case can be
 * cut or altered as a string. The corpus test skips itself when its file cannot be opened.
 */
#include "geos/font_file_header.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/font_fixture.h"

namespace velor {
namespace {

using testing::FontFileBytes;

bool Parse(const std::string& bytes, FontFileHeader& header) {
  return ParseFontFileHeader(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                             header);
}

TEST(ParseFontFileHeader, ReadsIdentifierMakerAndName) {
  struct Case {
    std::string bytes;
    std::uint16_t id, maker;
    std::string name;
  };
  // An identifier with unequal bytes, such as 0x3201, exposes a swapped read, which would give
  // 0x0132; 0x0202 alone could not.
  const Case cases[] = {
      {FontFileBytes(0x0202, 0x0000, "Berkeley"), 0x0202, 0x0000, "Berkeley"},
      {FontFileBytes(0x3201, 0x3000, "Dutch 801 Roman"), 0x3201, 0x3000, "Dutch 801 Roman"},
      // GeoWorks characters become code page 437: 0x9F (u umlaut) is 0x81.
      {FontFileBytes(0x0A01, 0x0000,
                     "Gr\x9F"
                     "n"),
       0x0A01, 0x0000, "Gr\x81n"},
      // Twenty bytes and no zero: the whole field.
      {FontFileBytes(0x1000, 0x1000, "ABCDEFGHIJKLMNOPQRST"), 0x1000, 0x1000,
       "ABCDEFGHIJKLMNOPQRST"},
      // The header alone is enough.
      {FontFileBytes(0x0001, 0x0000, "Tiny", kFontFileHeaderSize), 0x0001, 0x0000, "Tiny"},
  };
  for (const Case& c : cases) {
    FontFileHeader header;
    // A refused header would keep its default fields, so the test stops here instead of comparing
    // them.
    ASSERT_TRUE(Parse(c.bytes, header)) << c.name;
    EXPECT_EQ(header.id, c.id);
    EXPECT_EQ(header.maker, c.maker);
    EXPECT_EQ(header.name, c.name);
  }
}

TEST(ParseFontFileHeader, RefusesShortAndForeignBytes) {
  std::string wrongSignature = FontFileBytes(0x0202, 0, "Berkeley");
  // Only the fourth signature byte is wrong, so a check of the first three would accept this.
  wrongSignature[3] = 'X';
  // Cutting at 32 bytes leaves the header one byte short, while the 200 bytes of 'x' are long
  // enough and fail on the signature alone.
  const std::string cases[] = {
      "",
      "BSWF",
      FontFileBytes(0x0202, 0, "Berkeley").substr(0, kFontFileHeaderSize - 1),
      wrongSignature,
      std::string(200, 'x'),
  };
  for (const std::string& bytes : cases) {
    FontFileHeader header;
    EXPECT_FALSE(Parse(bytes, header)) << bytes.size() << " bytes";
  }
}

TEST(ParseFontFileHeader, ReadsTheRealRomanFont) {
  const std::string path = std::string(VELOR_CORPUS_DIR) + "/Roman.fnt";
  std::ifstream in(path, std::ios::binary);
  if (!in) GTEST_SKIP() << "no corpus at " << path;
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  FontFileHeader header;
  ASSERT_TRUE(Parse(bytes, header));
  EXPECT_EQ(header.id, 0x1000);
  EXPECT_EQ(header.maker, 0x1000);
  EXPECT_EQ(header.name, "Nimbus Roman No9 L");
}

}  // namespace
}  // namespace velor
