// The reader and the font scan on real GeoWorks files that this project did
// not make. They are read where they lie and never copied.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "docscan/document.h"
#include "docscan/font_scan.h"
#include "support/test_platform.h"

namespace velor {
namespace {

using testing::TestPlatform;

// Counts every identifier the scan hands over, repeated ones included, and returns true each time
// so that the scan goes on to the end.
class Counter final : public FontIdConsumer {
 public:
  bool Take(std::uint16_t) override {
    ++count;
    return true;
  }
  int count = 0;
};

TEST(Corpus, DocumentsAreAcceptedOrRefusedAsTheirHeadersSay) {
  const std::filesystem::path corpus = VELOR_CORPUS_DIR;
  // The corpus may be absent on a machine, so the test is skipped there instead of failing.
  if (!std::filesystem::is_directory(corpus)) {
    GTEST_SKIP() << "no corpus of real GeoWorks files at " << corpus;
  }
  struct Case {
    const char* file;
    int status;
    int kind;
    bool fonts;  // a text document of GeoWrite (WP00) or GeoDraw (DP00)
  };
  const Case cases[] = {
      {"order_fo.000", 0, kKindV2, true},
      {"award.000", 0, kKindV2, true},
      {"informal.000", 0, kKindV2, true},
      {"salvage_.000", 0, kKindV2, true},
      {"invitati.000", 0, kKindV2, true},
      {"FTP_MAST.000", 0, kKindV2, true},
      {"WORMS_(W.000", 0, kKindV2, false},
      // Both carry the protocol word 1 in their headers.
      {"WUERFEL.000", 0, kKindV1NotUpdated, false},
      {"manager_.000", 0, kKindV1NotUpdated, false},
      {"dirname.000", -1, 0, false},
      {"Roman.fnt", 1, 0, false},
  };
  TestPlatform platform(corpus.string());
  // One window serves all files in turn, so the scans also run on a window that an earlier file
  // has used.
  BlockWindow window(platform);
  for (const Case& c : cases) {
    FixedText<80> line;
    int kind = 0;
    // Four blanks switch the token filter off, so the status depends on the file alone and not on
    // its creator.
    const int status = ReadDocumentHeader(platform, Language::kEnglish, FixedText<4>("    "), "",
                                          FixedText<12>(c.file), line, kind);
    EXPECT_EQ(status, c.status) << c.file;
    // A refused file leaves kind and line as they were initialised, so there is nothing more to
    // compare.
    if (status != 0) continue;
    EXPECT_EQ(kind, c.kind) << c.file;
    EXPECT_EQ(line.At(1), '"') << c.file;
    // Offsets in Full() start at 0 and columns at 1: offset 56 is column 57. Files of kind
    // kKindV1NotUpdated show v2 too, because the digit follows the header layout.
    EXPECT_EQ(line.Full().substr(56, 5), "GWEv2") << c.file;
    if (kind != kKindV2) continue;
    Counter counter;
    EXPECT_EQ(ScanFontIds(platform, "", FixedText<12>(c.file), kind, counter, window), 0) << c.file;
    // For the other files only the status of the scan is checked, not whether it found anything.
    if (c.fonts) {
      EXPECT_GT(counter.count, 0) << c.file;
    }
  }
}

TEST(Corpus, DescriptionLinesOfDocumentsWithAndWithoutCreator) {
  const std::filesystem::path corpus = VELOR_CORPUS_DIR;
  if (!std::filesystem::is_directory(corpus)) {
    GTEST_SKIP() << "no corpus of real GeoWorks files at " << corpus;
  }
  TestPlatform platform(corpus.string());
  FixedText<80> line;
  int kind = 0;
  ASSERT_EQ(ReadDocumentHeader(platform, Language::kGerman, FixedText<4>("    "), "",
                               FixedText<12>("WUERFEL.000"), line, kind),
            0);
  // No creator: columns 37 to 49 stay blank; the name keeps its GeoWorks
  // umlaut (0x9F, u with diaeresis).
  EXPECT_EQ(line.Full().substr(0, 8), "\"W\x9Frfel ");
  EXPECT_EQ(line.Full().substr(36, 13), std::string(13, ' '));
  ASSERT_EQ(ReadDocumentHeader(platform, Language::kEnglish, FixedText<4>("WP00"), "",
                               FixedText<12>("order_fo.000"), line, kind),
            0);
  EXPECT_EQ(line.Full().substr(36, 10), " by: WP00-");
}

}  // namespace
}  // namespace velor
