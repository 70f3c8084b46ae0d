/*
 * Checks the console report end to end: a document built in memory is written to a temporary
 * directory, read with the report as the reader's observer, and the captured console output is
 * compared. The layout tests strip the headings and compare only font lines, notes and closing
 * messages, while the pause and read failure tests compare the raw output. One constant pair of
 * font tables serves every reader and report built here.
 */
#include "report/text_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docscan/document.h"
#include "docscan/document_reader.h"
#include "support/geos_fixture.h"
#include "support/temp_dir.h"
#include "support/test_platform.h"

namespace velor {
namespace {

using testing::GeosDocument;
using testing::TempDir;
using testing::TestPlatform;

// A v2 document using `ids` in this order, one record a block.
std::string Document(const std::vector<std::uint16_t>& ids, std::uint16_t protocol = 0) {
  // Record i lies 10 bytes into the 256-byte block i + 1, so the first and the last block hold
  // none: two ids give records at 266 and 522 in 1024 bytes.
  GeosDocument doc({.protocol = protocol}, 256 * (ids.size() + 2));
  for (std::size_t i = 0; i < ids.size(); ++i) doc.PutRecord(256 * (i + 1) + 10, ids[i]);
  return doc.bytes();
}

// Both font tables in the test's own storage.
struct Tables {
  Tables(const std::vector<std::pair<std::uint16_t, std::string>>& installed,
         const std::vector<std::pair<std::uint16_t, std::string>>& database) {
    for (const auto& [id, name] : installed) {
      inventory.Add({id, static_cast<std::uint16_t>(id & 0xF000), name, "FONTBUF"});
    }
    for (const auto& [id, name] : database) {
      databaseIds.push_back(id);
      databaseNames.emplace_back("*" + name);
    }
    // The table points into the two vectors, so it is set only after they have stopped growing; a
    // later push_back could move their storage.
    fontDatabase = {databaseIds.data(), databaseNames.data(), static_cast<int>(databaseIds.size()),
                    static_cast<int>(databaseIds.size())};
  }
  std::vector<std::uint16_t> databaseIds;
  std::vector<FixedText<17>> databaseNames;
  FontInventory inventory;
  FontDatabaseTable fontDatabase;
};

std::vector<std::string> AllLines(const std::string& output);

// The console output split into its lines (each record begins a line),
// without the heading lines of each document (up to its description line).
std::vector<std::string> Lines(const std::string& output) {
  std::vector<std::string> all = AllLines(output);
  std::vector<std::string> lines;
  bool inHeading = false;
  for (const std::string& line : all) {
    if (line.empty()) {
      inHeading = true;
    } else if (inHeading) {
      // The line with "GWEv" closes the heading and is itself left out. The note for a document
      // not completely updated says "GWE v1" with a blank and comes after that line, so it is
      // kept.
      inHeading = line.find("GWEv") == std::string::npos;
    } else {
      lines.push_back(line);
    }
  }
  return lines;
}

// The console output split into its lines (each record begins a line).
std::vector<std::string> AllLines(const std::string& output) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < output.size()) {
    const std::size_t end = output.find("\r\n", start);
    // Without a further "\r\n" the count exceeds what is left, and substr takes the rest. Output
    // "\r\nA\r\n" gives an empty line and "A", with no empty line at the end.
    lines.push_back(output.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return lines;
}

// 0x0D04 is in both tables and 0x0C03 is twice in the database, so the cases can show which entry
// wins. The 16-character name has 17 with its asterisk, one more than the third place shows.
const Tables kTables({{0x0A01, "Roman"}, {0x0B02, "Sans"}, {0x0D04, "Both"}},
                     {{0x0C03, "Script"},
                      {0x0D04, "Shadow"},
                      {0x0E05, "Sixteen Char Nam"},
                      {0x0C03, "Later Script"}});

struct ReportOutput {
  ReportResult result;
  std::vector<std::string> lines;
};

// The document reader and the text report of one run.
struct Reporter {
  Reporter(Platform& platform, Console& console)
      : catalog(kTables.inventory, kTables.fontDatabase),
        reader(platform, catalog),
        report(console, catalog) {}

  // Reads `name` and writes its report as the reading goes on.
  ReportResult Report(const ReportSettings& settings, LineCount& counter, std::string_view name) {
    // Start must come before Read, because Read already calls the report's Begin and Found, which
    // need the settings and the counter.
    report.Start(settings, counter);
    EXPECT_EQ(
        reader.Read({settings.language, FixedText<4>()}, "", FixedText<12>(name), result, &report),
        0);
    return report.End(result);
  }

  // Declared first, as members are constructed in this order and the reader and the report are
  // both built on the catalog.
  FontCatalog catalog;
  DocumentReader reader;
  TextReport report;
  DocumentResult result;
};

ReportOutput RunReport(const std::string& bytes, bool knownFonts = false,
                       Language language = Language::kEnglish) {
  TempDir dir;
  dir.WriteFile("DOC.000", bytes);
  TestPlatform platform(dir.path());
  Console console(platform);
  Reporter reporter(platform, console);
  LineCount counter = 0;
  ReportOutput report;
  report.result = reporter.Report({false, knownFonts, language}, counter, "DOC.000");
  console.Finish();
  report.lines = Lines(platform.console);
  return report;
}

using Texts = std::vector<std::string>;

// Found has no check for duplicates, so the cases with repeated ids also rely on the reader
// handing over each font once. In the mixed case 0A01 and 0D04 are installed and hidden, which
// leaves 0C03 and BEEF for the first two places.
TEST(TextReport, ClassifiesAndLaysOutTheFonts) {
  struct Case {
    const char* what;
    std::vector<std::uint16_t> ids;
    bool knownFonts;
    Language language;
    Texts lines;
  };
  const Case cases[] = {
      {"an installed font three times, K off",
       {0x0A01, 0x0A01, 0x0A01},
       false,
       Language::kEnglish,
       {"      [ only known fonts found in this file ]"}},
      {"the same with K on",
       {0x0A01, 0x0A01, 0x0A01},
       true,
       Language::kEnglish,
       {"   0A01 Roman                                                           "}},
      {"nothing found", {}, false, Language::kEnglish, {"      { no fonts found in this file }"}},
      {"nothing found, German",
       {},
       false,
       Language::kGerman,
       {"      { keine Fonts in dieser Datei gefunden }"}},
      {"only installed, German",
       {0x0B02},
       false,
       Language::kGerman,
       {"      [ nur bekannte Fonts in dieser Datei gefunden ]"}},
      {"database, unknown and installed; a font in both tables is installed; the first "
       "database entry names it",
       {0x0C03, 0x0A01, 0x0D04, 0xBEEF, 0x0C03, 0xBEEF},
       false,
       Language::kEnglish,
       {"   0C03 *Script            BEEF   ..unknown..                           "}},
      {"three entries at columns 4, 28 and 52; a database name in the third place loses its "
       "last character",
       {0xBEEF, 0x0A01, 0x0E05},
       true,
       Language::kGerman,
       {"   BEEF  ..unbekannt..     0A01 Roman              0E05 *Sixteen Char Na"}},
  };
  for (const Case& c : cases) {
    const ReportOutput report = RunReport(Document(c.ids), c.knownFonts, c.language);
    EXPECT_EQ(report.result, ReportResult::kDone) << c.what;
    EXPECT_EQ(report.lines, c.lines) << c.what;
  }
}

TEST(TextReport, SevenUnknownFontsMakeTwoFullLinesAndOneEntry) {
  const ReportOutput report = RunReport(Document({1, 2, 3, 4, 5, 6, 7, 1, 2}));
  EXPECT_EQ(report.lines,
            (Texts{"   0001   ..unknown..      0002   ..unknown..      0003   ..unknown..   ",
                   "   0004   ..unknown..      0005   ..unknown..      0006   ..unknown..   ",
                   "   0007   ..unknown..                                                   "}));
  // The line with one entry is as wide as the others, because the buffer is written padded with
  // blanks.
  for (const std::string& line : report.lines) EXPECT_EQ(line.size(), 72u);
}

// The unknown font would be listed even with known fonts off, so its absence shows that no font
// was reported. Begin writes the note, and End leaves before the closing messages because the
// fonts were not read.
TEST(TextReport, DocumentNotCompletelyUpdatedGetsOnlyItsNote) {
  // Its records are not even looked at.
  EXPECT_EQ(RunReport(Document({0xBEEF}, 1), false, Language::kEnglish).lines,
            Texts{"      | GWE v1 document not completely updated to v2 |"});
  EXPECT_EQ(RunReport(Document({0xBEEF}, 1), false, Language::kGerman).lines,
            Texts{"      | GWE v1 Dokument nicht komplett auf v2 geupdatet |"});
}

// The per-document state starts empty for every document: an unknown font
// of two documents is listed in both.
TEST(TextReport, EveryDocumentStartsAfresh) {
  // The first report ends with two entries in its open line, and End does not reset that count. If
  // Begin did not, the first font of B.000 would land in the third place, at column 52.
  TempDir dir;
  dir.WriteFile("A.000", Document({0xBEEF, 0x0C03}));
  dir.WriteFile("B.000", Document({0x0C03, 0xBEEF}));
  TestPlatform platform(dir.path());
  Console console(platform);
  Reporter reporter(platform, console);
  LineCount counter = 0;
  const ReportSettings settings{false, false, Language::kEnglish};
  EXPECT_EQ(reporter.Report(settings, counter, "A.000"), ReportResult::kDone);
  EXPECT_EQ(reporter.Report(settings, counter, "B.000"), ReportResult::kDone);
  console.Finish();
  EXPECT_EQ(Lines(platform.console),
            (Texts{"   BEEF   ..unknown..      0C03 *Script                                 ",
                   "   0C03 *Script            BEEF   ..unknown..                           "}));
  // Three heading lines and one font line each.
  EXPECT_EQ(counter, 8);
}

// More than 500 different unknown fonts in one document: every one is
// listed.
TEST(TextReport, ListsEveryUnknownFont) {
  std::vector<std::uint16_t> ids;
  for (std::uint16_t id = 0x1000; id < 0x1000 + 700; ++id) ids.push_back(id);
  ids.push_back(0x1000);
  const ReportOutput report = RunReport(Document(ids));
  ASSERT_EQ(report.lines.size(), 234u);
  EXPECT_EQ(report.lines.back().substr(0, 7), "   12BB");
}

// With paging on the report's lines pass through the pager.
TEST(TextReport, StopsAtAPauseAndWritesAfterOne) {
  const std::string bytes = Document({1, 2, 3, 4, 5, 6});
  struct Case {
    std::string keys;
    ReportResult result;
    LineCount counter;
  };
  // Escape at the pause ends the report before its first font line and leaves the stop request in
  // the counter; with another key both font lines follow and the count has begun again.
  for (const Case& c :
       {Case{"\x1B", ReportResult::kStopped, kStopRequest}, Case{"x", ReportResult::kDone, 1}}) {
    TempDir dir;
    dir.WriteFile("DOC.000", bytes);
    TestPlatform platform(dir.path());
    platform.keys = c.keys;
    Console console(platform);
    Reporter reporter(platform, console);
    // The first font line is the 24th of the page, after the three heading
    // lines.
    LineCount counter = 20;
    EXPECT_EQ(reporter.Report({true, false, Language::kEnglish}, counter, "DOC.000"), c.result);
    EXPECT_EQ(counter, c.counter);
    const std::string prompt = "Press the <ANY KEY> Key to continue...";
    // Wipes the prompt: the carriage return goes back to the start of the line and 77 blanks
    // overwrite it.
    const std::string blank = "  \r" + std::string(77, ' ');
    const std::string first =
        "   0001   ..unknown..      0002   ..unknown..      0003   ..unknown..   ";
    const std::string heading =
        "\r\nDOC.000     \r\n\"Letter                          \"   by: WP00-1       a GWEv2 "
        "Document\r\n";
    // After a stop the whole output must match, so a font line written too early would show.
    // Otherwise only the start is compared, as the second font line follows it.
    if (c.result == ReportResult::kStopped) {
      EXPECT_EQ(platform.console, heading + prompt + blank);
    } else {
      // The line after the pause covers the blanked prompt.
      EXPECT_EQ(platform.console.substr(
                    0, heading.size() + prompt.size() + blank.size() + 1 + first.size()),
                heading + prompt + blank + "\r" + first);
    }
  }
}

// A platform whose reads of documents fail after the first two blocks.
class FailingReads : public TestPlatform {
 public:
  using TestPlatform::TestPlatform;
  // Bytes are counted over all reads of this platform, and each read is cut to what remains of
  // 512. Two reads of 300 bytes thus get at most 300 and 212, and the next returns status 6025
  // with nothing read.
  int ReadFile(int handle, void* buffer, std::size_t size, std::size_t& got) override {
    if (served >= 512) {
      got = 0;
      return 6025;
    }
    const int status =
        TestPlatform::ReadFile(handle, buffer, std::min<std::size_t>(size, 512 - served), got);
    served += got;
    return status;
  }
  std::size_t served = 0;
};

TEST(TextReport, ReadFailureAbortsTheRun) {
  TempDir dir;
  // Only the first record, at offset 266, lies within the 512 bytes served; the second is at 522.
  // So at most one entry is open when the read fails, too few for a line to be written.
  dir.WriteFile("DOC.000", Document({0xBEEF, 0xCAFE, 0x0C03, 0x0A01}));
  FailingReads platform(dir.path());
  Console console(platform);
  Reporter reporter(platform, console);
  LineCount counter = 0;
  EXPECT_EQ(reporter.Report({false, false, Language::kEnglish}, counter, "DOC.000"),
            ReportResult::kAborted);
  console.Finish();
  EXPECT_EQ(platform.device, "  IND was       6025 !!!\r\n");
  // No font line and no closing message after the heading, only the abort.
  const std::string heading =
      "\r\nDOC.000     \r\n\"Letter                          \"   by: WP00-1       a GWEv2 "
      "Document";
  EXPECT_EQ(platform.console, heading + "\r\n Abort\r\n");
}

}  // namespace
}  // namespace velor
