/*
 * Checks how a GeoWorks document header is read: the status and kind it yields, the 80-column
 * description line in English and German, and the change of text from the GeoWorks character set
 * to the code page. The header tests that need a file build its bytes in memory and hand them to
 * ReadHeader, which stores them in a fresh directory and reads them back through a TestPlatform.
 * The missing-file test calls the reader directly, and the translation test works on a plain
 * array.
 */
#include "docscan/document.h"

#include <gtest/gtest.h>

#include <string>

#include "geos/geos_name.h"
#include "support/geos_fixture.h"
#include "support/temp_dir.h"
#include "support/test_platform.h"

namespace velor {
namespace {

using testing::GeosDocument;
using testing::GeosHeader;
using testing::GeosHeaderBytes;
using testing::TempDir;
using testing::TestPlatform;

struct HeaderResult {
  // A status that no case expects.
  int status = 99;
  int kind = 0;
  std::string line;
};

// The default filter of four blanks lets a document with any token through, so cases about
// something else need not name one.
HeaderResult ReadHeader(const std::string& bytes, const std::string& filter = "    ",
                        Language language = Language::kEnglish) {
  TempDir dir;
  // Written with the host's "/", while the reader is given the directory as "SUB\" and the name
  // apart, so the platform's path mapping takes part as well.
  dir.WriteFile("SUB/DOC.000", bytes);
  TestPlatform platform(dir.path());
  FixedText<80> line;
  HeaderResult result;
  result.status = ReadDocumentHeader(platform, language, FixedText<4>(filter), "SUB\\",
                                     FixedText<12>("DOC.000"), line, result.kind);
  // Full() keeps the trailing blanks, so the tests can compare fixed columns up to the 80th.
  result.line = std::string(line.Full());
  return result;
}

std::string Header(const GeosHeader& header) { return GeosDocument(header, 300).bytes(); }

TEST(ReadDocumentHeader, StatusesInTheirOrder) {
  // Each of these two differs from an accepted header in a single byte, so status 1 can come only
  // from that byte.
  std::string wrongLayout = Header({});
  wrongLayout[2] = static_cast<char>(0xC0);
  std::string wrongSignature = Header({});
  wrongSignature[3] = 'T';
  struct Case {
    const char* what;
    std::string bytes;
    std::string filter;
    int status;
    int kind;
  };
  // Rows with two faults fix which status wins: file type 1 gives -1 even when the token is
  // rejected too, and a file that is no GeoWorks document gives 1 whatever the filter. 128 bytes
  // are just enough, 127 give 3. The NUL filter is built with its length, 4, since the literal
  // alone would end after "DP".
  const Case cases[] = {
      {"v2 document", Header({}), "    ", 0, kKindV2},
      {"v1 document", Header({.version = 1}), "    ", 0, kKindV1},
      {"v2 with protocol 1", Header({.protocol = 1}), "    ", 0, kKindV1NotUpdated},
      {"exactly 128 bytes", GeosHeaderBytes({}), "    ", 0, kKindV2},
      {"127 bytes", GeosHeaderBytes({}).substr(0, 127), "    ", 3, 0},
      {"empty file", "", "    ", 3, 0},
      {"layout byte C0", wrongLayout, "    ", 1, 0},
      {"signature byte 3", wrongSignature, "    ", 1, 0},
      {"v2 file type 1", Header({.fileType = 1}), "    ", -1, 0},
      {"v2 file type 1, token rejected too: -1 replaces -10", Header({.fileType = 1}), "XXXX", -1,
       0},
      {"token differs", Header({}), "DP00", -10, kKindV2},
      {"v1 token differs", Header({.version = 1}), "DP00", -10, kKindV1},
      {"token compared in upper case", Header({.token = "wp0a"}), "WP0A", 0, kKindV2},
      {"filter with a NUL is off", Header({}), std::string("DP\0X", 4), 0, kKindV2},
      {"not a GeoWorks file under a filter", std::string(300, 'x'), "WP00", 1, 0},
  };
  for (const Case& c : cases) {
    const HeaderResult result = ReadHeader(c.bytes, c.filter);
    EXPECT_EQ(result.status, c.status) << c.what;
    // The kind is compared only for an accepted document or one rejected by its token; the 0 in
    // the other rows is a filler that nothing checks.
    if (c.status == 0 || c.status == -10) {
      EXPECT_EQ(result.kind, c.kind) << c.what;
    }
  }
}

TEST(ReadDocumentHeader, MissingFileCannotBeOpened) {
  // The directory stays empty, which ReadHeader could not offer because it always writes the file
  // first.
  TempDir dir;
  TestPlatform platform(dir.path());
  FixedText<80> line;
  int kind = 0;
  EXPECT_EQ(ReadDocumentHeader(platform, Language::kGerman, FixedText<4>("    "), "",
                               FixedText<12>("NONE.000"), line, kind),
            2);
}

// The description line, column by column: name in 2-33, label 37-40, token
// 42-45, "-" 46, number 47-49, article 53-55, "GWEv" and digit 57-61, the
// word 63-70.
TEST(ReadDocumentHeader, DocumentLineInBothLanguages) {
  struct Case {
    GeosHeader header;
    Language language;
    std::string line;  // up to column 70
  };
  // The number is left-aligned in three columns: 7 and 300 appear as they are, -5 becomes "*" and
  // 1200 becomes "***". With an empty token the label, dash and number are left blank too, though
  // the header holds 42, and the article keeps its column.
  const Case cases[] = {
      {{.version = 2, .longName = "Letter", .token = "WP00", .headerNumber = 7},
       Language::kEnglish,
       "\"Letter                          \"   by: WP00-7       a GWEv2 Document"},
      {{.version = 2, .longName = "Letter", .token = "WP00", .headerNumber = 42},
       Language::kGerman,
       "\"Letter                          \"  von: WP00-42    ein GWEv2 Dokument"},
      {{.version = 1, .longName = "Brief", .token = "GW01", .headerNumber = 300},
       Language::kEnglish,
       "\"Brief                           \"   by: GW01-300     a GWEv1 Document"},
      {{.version = 1, .longName = "Brief", .token = "GW01", .headerNumber = -5},
       Language::kGerman,
       "\"Brief                           \"  von: GW01-*     ein GWEv1 Dokument"},
      {{.version = 2, .longName = "Big", .token = "WP00", .headerNumber = 1200},
       Language::kEnglish,
       "\"Big                             \"   by: WP00-***     a GWEv2 Document"},
      {{.version = 2, .longName = "Nobody", .token = "", .headerNumber = 42},
       Language::kEnglish,
       "\"Nobody                          \"                    a GWEv2 Document"},
      {{.version = 1, .longName = "Nobody", .token = "", .headerNumber = 42},
       Language::kGerman,
       "\"Nobody                          \"                  ein GWEv1 Dokument"},
      // The long name stays in the GeoWorks character set (umlauts, sharp
      // s, quotation mark, em dash): each output converts it to its own.
      {{.version = 2, .longName = "\x8A\x9A\x9F\x80\x85\x86\xA7\xD5\xD1", .headerNumber = 9},
       Language::kGerman,
       "\"\x8A\x9A\x9F\x80\x85\x86\xA7\xD5\xD1                       \"  von: WP00-9     ein "
       "GWEv2 Dokument"},
      // A name of 32 characters has no zero byte; what follows is not part
      // of it.
      {{.version = 2, .longName = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", .headerNumber = 0},
       Language::kEnglish,
       "\"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345\"   by: WP00-0       a GWEv2 Document"},
  };
  for (const Case& c : cases) {
    const HeaderResult result = ReadHeader(GeosDocument(c.header, 256).bytes(), "    ", c.language);
    // Ends the test at the first refused header, whose line would not be worth comparing.
    ASSERT_EQ(result.status, 0) << c.line;
    // The expected text stops at column 70; the ten blanks bring it to 80, so stray characters at
    // the end fail too.
    EXPECT_EQ(result.line, c.line + std::string(10, ' ')) << c.line;
  }
}

// The name ends at its first zero byte even when bytes follow it.
TEST(ReadDocumentHeader, NameEndsAtItsFirstZero) {
  std::string bytes = Header({.longName = "Ab"});
  // The name starts at byte 4, so "Ab" fills bytes 4 and 5, the zero is byte 6 and the "Z" lands
  // at byte 9, where it would show in column 7 if reading went on.
  bytes[4 + 5] = 'Z';
  const HeaderResult result = ReadHeader(bytes);
  EXPECT_EQ(result.line.substr(0, 35), "\"Ab" + std::string(30, ' ') + "\" ");
}

// Each GeoWorks character becomes the same code page character, else the
// nearest, else "?"; 0x86 becomes 0x9A and is not then taken for the
// GeoWorks 0x9A.
TEST(TranslateGeosText, TranslatesOnlyTheCountedBytesOnce) {
  // Eleven characters, of which ten are translated: the last 0x86 must stay as it is. "A" is
  // written \x41 because a plain A after \xAA would be read as part of that escape; the expected
  // text is split after \x90 for the same reason.
  char text[] = "\x86\x9A\x8A\xD0\xD1\x83\xCB\xD2\xAA\x41\x86";
  TranslateGeosText(10, text);
  EXPECT_EQ(std::string(text),
            "\x9A\x94\x84--\x90"
            "A\"?A\x86");
}

}  // namespace
}  // namespace velor
