// End-to-end runs of velor.exe over what only Windows has: long names that
// the volume gives short names of its own, and paths with the drive
// letter. The expected DOS paths come from the system's short names
// (GetShortPathNameW), never from a guess: every system makes its own.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/geos_fixture.h"
#include "support/process.h"
#include "support/text_lines.h"
#include "support/windows_paths.h"

namespace velor::testing {
namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A program directory, a GeoWorks directory and one document with a long
// name in a directory with a long name.
class LongNames : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = NewTemporaryDirectory();
    ASSERT_FALSE(root_.empty());
    fs::create_directories(root_ / "PROG");
    fs::copy_file(VELOR_BINARY, root_ / "PROG" / "velor.exe");
    WriteFile(root_ / "PROG" / "VELOR.DAT", "2000 Times Roman PS\r\n");
    WriteFile(root_ / "PROG" / "VELOR.INI", "geospath = " + (root_ / "GEO").string() + "\r\n");
    WriteFile(root_ / "GEO" / "FONT" / "FONTBUF", FontBufferBytes({{0x1005, "URW Sans"}}));
    WriteFile(
        root_ / kDirectory / kDocument,
        DocumentWithFonts({.version = 2, .longName = "Deep", .token = "WP00", .headerNumber = 5},
                          {0x1005}, 1024, 160, 64));
  }
  void TearDown() override {
    std::error_code ignored;
    if (!root_.empty()) fs::remove_all(root_, ignored);
  }

  // The report of the document, its path in the DOS form the volume's
  // short names give.
  std::string Report() const {
    const std::string dos = DosShortPath(root_ / kDirectory / kDocument);
    const std::size_t separator = dos.rfind('\\');
    EXPECT_NE(separator, std::string::npos) << dos;
    return Lines({"", dos.substr(0, separator + 1) + Pad(dos.substr(separator + 1), 12),
                  "\"Deep                            \"  von: WP00-5     ein GWEv2 Dokument",
                  "      [ nur bekannte Fonts in dieser Datei gefunden ]", ""});
  }

  static constexpr const char* kDirectory = "Meine Briefe";
  static constexpr const char* kDocument = "Brief an die Bank.000";
  fs::path root_;
};

TEST_F(LongNames, TheReportNamesTheDocumentByTheVolumesShortNames) {
  const std::string directory = (root_ / kDirectory).string();
  const std::string shortPath = DosShortPath(root_ / kDirectory / kDocument);
  std::string shortName = shortPath.substr(shortPath.rfind('\\') + 1);
  ASSERT_NE(shortName, "BRIEF AN DIE BANK.000") << "the volume gives no short names";
  for (char& ch : shortName) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
  };
  // Every way a user names the document or its directory.
  const Case cases[] = {
      {"the current directory", {}},
      {"the long name", {kDocument}},
      {"the short name in lower case", {shortName}},
      {"the directory with its drive letter", {directory + "\\"}},
      {"the document with its drive letter and \"/\"", {directory + "/" + kDocument}},
  };
  for (const Case& c : cases) {
    const ProgramResult result =
        RunProgram((root_ / "PROG" / "velor.exe").string(), c.arguments, directory);
    EXPECT_EQ(result.standardOutput, Report()) << c.what;
    EXPECT_EQ(result.standardError, "") << c.what;
    EXPECT_EQ(result.exitStatus, 0) << c.what;
  }
}

}  // namespace
}  // namespace velor::testing
