// End-to-end runs of the answers for a whole collection: the summary table
// after the report, JSON Lines for scripts and the exit status that tells
// whether fonts are missing. The collection is small enough that its
// summary is worked out by hand below.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/geos_fixture.h"
#include "support/host_files.h"
#include "support/process.h"
#include "support/text_lines.h"
#include "support/vm_fixture.h"

namespace velor::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

void WriteFile(const fs::path& file, const std::string& bytes) { WriteHostFile(file, bytes); }

std::string Document(const std::string& longName, std::initializer_list<std::uint16_t> fonts,
                     const std::string& token = "WP00") {
  return DocumentWithFonts({.version = 2, .longName = longName, .token = token}, fonts, 1024, 160,
                           64);
}

// Installed: 1000 and 1200. The database knows 2000 and 3200; 7ABC is
// unknown. By hand:
//   A.000  1000 2000 7ABC (2000 twice)   missing 2000, 7ABC
//   B.000  2000 3200                     missing 2000, 3200
//   C.000  1200                          nothing missing
//   D.000  7ABC 2000                     missing 7ABC, 2000
//   E.000  version 1 not completely updated: only noted
// 2000 is used by 3 documents, 7ABC by 2, 3200 by 1; 5 documents are
// reported, 3 of them miss fonts, 3 fonts are missing. The system draws
// 2000 with the installed face 1000 and 3200 with 1200 (same low 12 bits);
// 7ABC has no installed face, so the default font Berkeley stands in: A and
// D lose a face, B does not.
class Collection : public ::testing::Test {
 protected:
  Collection() {
    char name[32];
    std::snprintf(name, sizeof name, "/tmp/VO%06X", static_cast<unsigned>(getpid()) & 0xFFFFFFu);
    root_ = name;
    fs::remove_all(root_);
    fs::create_directories(root_ / "PROG");
    fs::copy_file(VELOR_BINARY, root_ / "PROG/velor");
    WriteFile(root_ / "PROG/VELOR.DAT",
              "2000 Times Roman PS\r\n3200 Swiss BT\r\n1000 URW Roman Db\r\n");
    WriteFile(root_ / "PROG/VELOR.INI", "geospath = " + (root_ / "GEO").string() + "\r\n");
    WriteFile(root_ / "GEO/FONT/FONTBUF",
              FontBufferBytes({{0x1000, "URW Roman"}, {0x1200, "URW Sans"}}));
    // "Brief W\x9Frfel" is "Brief Würfel" in the GeoWorks character set.
    WriteFile(root_ / "DOCS/A.000", Document("Brief W\x9Frfel", {0x1000, 0x2000, 0x7ABC, 0x2000}));
    WriteFile(root_ / "DOCS/B.000", Document("B", {0x2000, 0x3200}, ""));
    WriteFile(root_ / "DOCS/C.000", Document("C", {0x1200}));
    WriteFile(root_ / "DOCS/D.000", Document("D", {0x7ABC, 0x2000}));
    WriteFile(root_ / "DOCS/E.000",
              DocumentWithFonts({.version = 2, .longName = "E", .token = "WP00", .protocol = 1},
                                {0x4444}, 1024, 160, 64));
    WriteFile(root_ / "DOCS/NOTES.TXT", "not a document\r\n");
    // Searched only when named: a VM document whose structure holds fonts
    // its byte pattern does not show.
    WriteFile(root_ / "DOCS/VM/SAMPLE.000",
              BuildSampleDocument({.version = 2, .longName = "Sample", .token = "WP00"}).bytes);
  }
  ~Collection() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  ProgramResult Run(const std::vector<std::string>& arguments) const {
    return RunProgram((root_ / "PROG/velor").string(), arguments, (root_ / "DOCS").string());
  }

  // The text after the last document's report.
  static std::string After(const std::string& output, const std::string& marker) {
    const std::size_t at = output.rfind(marker);
    return at == std::string::npos ? std::string() : output.substr(at);
  }

  fs::path root_;
};

TEST_F(Collection, SummaryTableInBothLanguages) {
  struct Case {
    std::vector<std::string> arguments;
    std::string table;
  };
  const Case cases[] = {
      {{"--summary", "/L"},
       Lines({"Fonts that are not installed, drawn in their own face:",
              "  2000 *Times Roman PS        3 documents  drawn as 1000 URW Roman",
              "  3200 *Swiss BT              1 document   drawn as 1200 URW Sans",
              "Fonts that are not installed, drawn in another face:",
              "  7ABC   ..unknown..          2 documents  drawn as 0202 Berkeley",
              "5 documents reported, 3 of them use fonts that are not installed, 2 lose a face; "
              "3 fonts are not installed.",
              ""})},
      {{"--summary"},
       Lines({"Nicht installierte Fonts, im eigenen Schriftbild gezeichnet:",
              "  2000 *Times Roman PS        3 Dokumente   gezeichnet als 1000 URW Roman",
              "  3200 *Swiss BT              1 Dokument    gezeichnet als 1200 URW Sans",
              "Nicht installierte Fonts, in anderem Schriftbild gezeichnet:",
              "  7ABC  ..unbekannt..         2 Dokumente   gezeichnet als 0202 Berkeley",
              "5 Dokumente berichtet, 3 davon mit nicht installierten Fonts, 2 verlieren ein "
              "Schriftbild; 3 Fonts sind nicht installiert.",
              ""})},
      // Only one kind: only its heading; one document that loses a face.
      {{"--summary", "/L", "D.000"},
       Lines({"Fonts that are not installed, drawn in their own face:",
              "  2000 *Times Roman PS        1 document   drawn as 1000 URW Roman",
              "Fonts that are not installed, drawn in another face:",
              "  7ABC   ..unknown..          1 document   drawn as 0202 Berkeley",
              "1 document reported, 1 of them use fonts that are not installed, 1 loses a face; "
              "2 fonts are not installed.",
              ""})},
      {{"--summary", "/L", "B.000"},
       Lines({"Fonts that are not installed, drawn in their own face:",
              "  2000 *Times Roman PS        1 document   drawn as 1000 URW Roman",
              "  3200 *Swiss BT              1 document   drawn as 1200 URW Sans",
              "1 document reported, 1 of them use fonts that are not installed, 0 lose a face; "
              "2 fonts are not installed.",
              ""})},
  };
  for (const Case& c : cases) {
    const ProgramResult result = Run(c.arguments);
    EXPECT_EQ(result.exitStatus, 0);
    const std::string heading = c.table.substr(0, c.table.find('\r'));
    // The table follows the last report after one empty line.
    EXPECT_EQ(After(result.standardOutput, "\r\n\r\n" + heading), "\r\n\r\n" + c.table)
        << result.standardOutput;
  }
}

TEST_F(Collection, TheReportItselfIsUnchangedByTheSummary) {
  const ProgramResult plain = Run({"/L"});
  const ProgramResult summary = Run({"/L", "--summary"});
  ASSERT_EQ(plain.exitStatus, 0);
  EXPECT_EQ(summary.standardOutput.substr(0, plain.standardOutput.size() - 2),
            plain.standardOutput.substr(0, plain.standardOutput.size() - 2));
}

TEST_F(Collection, EveryFontInstalledSaysSo) {
  const ProgramResult result = Run({"C.000", "--summary", "/L", "--missing-status"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(After(result.standardOutput, "\r\n\r\nEvery"),
            "\r\n\r\nEvery font used is installed.\r\n1 document reported, 0 of them use fonts "
            "that are not installed, 0 lose a face; 0 fonts are not installed.\r\n");
}

// Every line parses; the documents come in report order with their fields,
// then the summary object.
TEST_F(Collection, JsonLinesForScripts) {
  const ProgramResult result = Run({"--json", "/K", "/P"});
  ASSERT_EQ(result.exitStatus, 0);
  std::vector<json> lines;
  std::string bad;
  ASSERT_TRUE(ParseJsonLines(result.standardOutput, lines, bad)) << bad;
  ASSERT_EQ(lines.size(), 6u);

  const json& a = lines[0];
  EXPECT_EQ(a["path"], (root_ / "DOCS/A.000").string());
  EXPECT_TRUE(a["dos_path"].get<std::string>().ends_with("\\DOCS\\A.000")) << a["dos_path"];
  EXPECT_EQ(a["kind"], 2);
  EXPECT_EQ(a["creator"], "WP00");
  EXPECT_EQ(a["long_name"], "Brief W\xC3\xBCrfel");
  ASSERT_EQ(a["fonts"].size(), 3u);
  EXPECT_EQ(a["fonts"][0]["id"], "1000");
  EXPECT_EQ(a["fonts"][0]["name"], "URW Roman");
  EXPECT_EQ(a["fonts"][0]["status"], "installed");
  EXPECT_FALSE(a["fonts"][0].contains("drawn_as"));
  EXPECT_EQ(a["fonts"][1]["id"], "2000");
  EXPECT_EQ(a["fonts"][1]["name"], "Times Roman PS");
  EXPECT_EQ(a["fonts"][1]["status"], "database");
  // The same face from another maker is installed.
  EXPECT_EQ(a["fonts"][1]["drawn_as"], json({{"id", "1000"}, {"name", "URW Roman"}}));
  EXPECT_EQ(a["fonts"][1]["drawn_as_kind"], "same_face");
  EXPECT_FALSE(a["fonts"][0].contains("drawn_as_kind"));
  EXPECT_EQ(a["fonts"][2]["id"], "7ABC");
  EXPECT_TRUE(a["fonts"][2]["name"].is_null());
  EXPECT_EQ(a["fonts"][2]["status"], "unknown");
  EXPECT_EQ(a["fonts"][2]["found_by"], "pattern");
  // No face of it is installed: the default font.
  EXPECT_EQ(a["fonts"][2]["drawn_as"], json({{"id", "0202"}, {"name", "Berkeley"}}));
  EXPECT_EQ(a["fonts"][2]["drawn_as_kind"], "other_face");

  EXPECT_TRUE(lines[1]["creator"].is_null());
  EXPECT_EQ(lines[4]["kind"], -1);
  EXPECT_EQ(lines[4]["fonts"], json::array());

  const json& summary = lines[5]["summary"];
  EXPECT_EQ(summary["documents"], 5);
  EXPECT_EQ(summary["documents_missing_fonts"], 3);
  EXPECT_EQ(summary["documents_losing_face"], 2);
  ASSERT_EQ(summary["fonts"].size(), 3u);
  const char* const ids[] = {"2000", "7ABC", "3200"};
  const int counts[] = {3, 2, 1};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(summary["fonts"][i]["id"], ids[i]);
    EXPECT_EQ(summary["fonts"][i]["documents"], counts[i]);
  }
  EXPECT_EQ(summary["fonts"][1]["status"], "unknown");
  const char* const kinds[] = {"same_face", "other_face", "same_face"};
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(summary["fonts"][i]["drawn_as_kind"], kinds[i]);
  EXPECT_EQ(summary["left_out"], json({{"count", 0}, {"paths", json::array()}}));
  // Notices stay off standard output; nothing else was said.
  EXPECT_EQ(result.standardError, "");
}

// The structure reader's fonts come after the scan's and say who found
// them; --pattern-scan leaves them out.
TEST_F(Collection, FontsFoundByTheStructure) {
  const auto fonts = [&](const std::vector<std::string>& arguments) {
    const ProgramResult result = Run(arguments);
    EXPECT_EQ(result.exitStatus, 0);
    const json document =
        json::parse(result.standardOutput.substr(0, result.standardOutput.find('\n')));
    std::vector<std::string> found;
    for (const json& font : document["fonts"]) {
      found.push_back(font["id"].get<std::string>() + ":" + font["found_by"].get<std::string>());
    }
    return found;
  };
  const std::vector<std::string> full = fonts({"--json", "VM/SAMPLE.000"});
  const std::vector<std::string> pattern = fonts({"--json", "--pattern-scan", "VM/SAMPLE.000"});
  ASSERT_GT(full.size(), pattern.size());
  std::size_t structureOnly = 0;
  for (std::size_t i = 0; i < full.size(); ++i) {
    const bool onlyStructure = full[i].ends_with(":structure");
    if (i < pattern.size()) {
      // The scan's fonts first, in its order.
      EXPECT_EQ(full[i].substr(0, 4), pattern[i].substr(0, 4));
      EXPECT_FALSE(onlyStructure) << full[i];
    } else {
      EXPECT_TRUE(onlyStructure) << full[i];
      ++structureOnly;
    }
  }
  EXPECT_EQ(structureOnly, full.size() - pattern.size());
  for (const std::string& font : pattern) EXPECT_TRUE(font.ends_with(":pattern")) << font;
}

// With --utf8 the console turns code page bytes into UTF-8, so the JSON
// is written in ASCII with escapes: it still decodes to the same text.
TEST_F(Collection, JsonStaysUtf8WithUtf8Output) {
  const ProgramResult plain = Run({"--json", "A.000"});
  const ProgramResult utf8 = Run({"--json", "--utf8", "A.000"});
  ASSERT_EQ(utf8.exitStatus, 0);
  const std::string first = utf8.standardOutput.substr(0, utf8.standardOutput.find('\n'));
  for (char c : first) EXPECT_LT(static_cast<unsigned char>(c), 0x80u);
  ASSERT_TRUE(json::accept(first)) << first;
  EXPECT_EQ(json::parse(first)["long_name"], "Brief W\xC3\xBCrfel");
  EXPECT_EQ(json::parse(first),
            json::parse(plain.standardOutput.substr(0, plain.standardOutput.find('\n'))));
}

TEST_F(Collection, JsonWithoutDocumentsIsJustTheSummary) {
  const ProgramResult result = Run({"--json", "*.XYZ"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardOutput,
            "{\"summary\":{\"documents\":0,\"documents_losing_face\":0,"
            "\"documents_missing_fonts\":0,\"fonts\":[],"
            "\"left_out\":{\"count\":0,\"paths\":[]}}}\n");
  EXPECT_NE(result.standardError.find("*.XYZ"), std::string::npos);
}

// A name that names nothing is left out of the answer for the collection:
// the JSON summary lists it with its host path as typed, the text summary
// ends with a line that counts it, and the note stays on the console device.
TEST_F(Collection, ANameThatNamesNothingIsLeftOut) {
  const std::string note = "Datei oder Verzeichnis nicht gefunden: ";
  {
    const ProgramResult result = Run({"--json", "nothere.000", "C.000", "Gone"});
    EXPECT_EQ(result.exitStatus, 2);
    const std::size_t last = result.standardOutput.rfind('\n', result.standardOutput.size() - 2);
    ASSERT_NE(last, std::string::npos);
    const json summary = json::parse(result.standardOutput.substr(last + 1))["summary"];
    EXPECT_EQ(summary["documents"], 1);
    EXPECT_EQ(summary["left_out"],
              json({{"count", 2},
                    {"paths",
                     {{{"path", (root_ / "DOCS/nothere.000").string()}, {"reason", "not_found"}},
                      {{"path", (root_ / "DOCS/Gone").string()}, {"reason", "not_found"}}}}}));
    EXPECT_NE(result.standardError.find(note), std::string::npos) << result.standardError;
  }
  {
    // One of several start directories that is not there: the run fails,
    // and the summary names the directory.
    const ProgramResult result = Run({"--json", "NOWHERE/X.000", "C.000"});
    EXPECT_EQ(result.exitStatus, 1);
    const std::size_t last = result.standardOutput.rfind('\n', result.standardOutput.size() - 2);
    ASSERT_NE(last, std::string::npos);
    EXPECT_EQ(json::parse(result.standardOutput.substr(last + 1))["summary"]["left_out"],
              json({{"count", 1},
                    {"paths",
                     {{{"path", (root_ / "DOCS/NOWHERE").string()},
                       {"reason", "bad_start_directory"}}}}}));
  }
  struct Case {
    std::vector<std::string> arguments;
    std::string closing;  // the end of standard output
  };
  const Case cases[] = {
      {{"--summary", "nothere.000", "C.000"},
       "\r\n1 Datei oder Verzeichnis ausgelassen: nicht lesbar oder nicht gefunden "
       "(siehe die Hinweise).\r\n"},
      {{"--summary", "/L", "nothere.000", "Gone"},
       "\r\n2 files or directories left out: not readable or not found (see the notes).\r\n"},
      // Nothing left out: the summary ends as it always did.
      {{"--summary", "C.000"}, " Fonts sind nicht installiert.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    const ProgramResult result = Run(c.arguments);
    EXPECT_TRUE(result.standardOutput.ends_with(c.closing)) << result.standardOutput;
  }
}

TEST_F(Collection, MissingStatusTellsWhetherFontsAreMissing) {
  struct Case {
    std::vector<std::string> arguments;
    int exitStatus;
  };
  const Case cases[] = {
      {{"--missing-status"}, 3},
      {{"--missing-status", "--json"}, 3},
      {{"--missing-status", "C.000"}, 0},
      // B's fonts are drawn in their own faces; D loses one.
      {{"--missing-status", "B.000"}, 0},
      {{"--missing-status", "D.000"}, 3},
      {{"--missing-status=any", "B.000"}, 3},
      {{"--missing-status=any", "--json", "B.000"}, 3},
      {{"--missing-status=any", "C.000"}, 0},
      // A document only noted uses no font the report could name.
      {{"--missing-status", "E.000"}, 0},
      {{"--missing-status", "*.XYZ"}, 0},
      {{}, 0},
  };
  for (const Case& c : cases) {
    std::string what;
    for (const std::string& a : c.arguments) what += a + " ";
    EXPECT_EQ(Run(c.arguments).exitStatus, c.exitStatus) << what;
  }
}

}  // namespace
}  // namespace velor::testing
