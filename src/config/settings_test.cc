#include "config/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fonts/inventory.h"
#include "support/geos_fixture.h"
#include "support/temp_dir.h"
#include "support/test_platform.h"

namespace velor {
namespace {

using testing::FontBufferBytes;
using testing::TempDir;
using testing::TestPlatform;

const std::string kGermanPrompt = "Dein GeoWorks-PFAD, bitte: ";
const std::string kEnglishPrompt = "Enter your GeoWorks PATH please: ";

std::string FiveLines(std::string_view path) {
  return ";---------------------------------;\r\n"
         "; This is VELOR.INI               ;\r\n" +
         std::string(kSettingsNote) + "\r\n" +
         ";---------------------------------;\r\n"
         "geospath = " +
         std::string(path) + "\r\n";
}

TEST(ReadSettingsFile, TakesThePathFromTheFirstLineThatIsNoComment) {
  struct Case {
    std::string file;
    std::string path;
  };
  const Case cases[] = {
      {"", ""},
      {"; comment\r\n   ; indented comment\r\ngeospath = c:\\geoworks\r\n", "C:\\GEOWORKS"},
      {"GEOSPATH=C:\\GEO", "C:\\GEO"},  // a last line without line end
      {"GeosPath   =   C:\\GEO   \n", "C:\\GEO"},
      // Blanks inside the directory are part of it.
      {"GEOSPATH = C:\\GEO WORKS\r\n", "C:\\GEO WORKS"},
      {"geospath = /home/alice/GeoWorks Ensemble  \r\n", "/HOME/ALICE/GEOWORKS ENSEMBLE"},
      {"GEOSPATH = C:\\GEOWORKS ; old\r\n", "C:\\GEOWORKS ; OLD"},
      // The key is searched before anything else: a blank inside it hides it.
      {"GEOS PATH = C:\\GEOWORKS\r\n", ""},
      {"GEOSPATH C:\\GEOWORKS\r\n", ""},
      {"GEOSPATH =   \r\n", ""},
      {"GEOSPATH_DIR := C:\\X\r\n", "C:\\X"},
      {"GEOSPATH = C:\\A=B\r\n", "C:\\A=B"},
      // The first other line decides, a blank line too.
      {"\r\nGEOSPATH = C:\\GEO\r\n", ""},
      {"   \r\nGEOSPATH = C:\\GEO\r\n", ""},
      {"[velor]\r\nGEOSPATH = C:\\GEO\r\n", ""},
      {"GEOSPATH = C:\\ONE\r\nGEOSPATH = C:\\TWO\r\n", "C:\\ONE"},
      // The file the program writes.
      {FiveLines("d:\\Geos"), "D:\\GEOS"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.WriteFile("VELOR.INI", c.file);
    TestPlatform platform(dir.path());
    Console console(platform);
    PathText path("stale");
    EXPECT_EQ(ReadSettingsFile(platform, console, dir.Dos("VELOR.INI"), path), 0);
    EXPECT_EQ(path.Trimmed(), c.path) << ::testing::PrintToString(c.file);
    EXPECT_EQ(dir.ReadFile("VELOR.INI"), c.file) << "reading never changes the file";
    EXPECT_EQ(platform.standardError, "");
  }
}

TEST(ReadSettingsFile, CreatesAMissingFileEmpty) {
  TempDir dir;
  TestPlatform platform(dir.path());
  Console console(platform);
  PathText path("stale");
  EXPECT_EQ(ReadSettingsFile(platform, console, dir.Dos("VELOR.INI"), path), 0);
  EXPECT_EQ(path.Length(), 0u);
  struct stat st;
  ASSERT_EQ(::stat(dir.Host("VELOR.INI").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
}

TEST(WriteSettingsFile, ReplacesTheFileWithFiveLines) {
  TempDir dir;
  std::string old;
  for (int i = 0; i < 10; ++i) old += "old line " + std::to_string(i) + "\r\n";
  dir.WriteFile("VELOR.INI", old);
  TestPlatform platform(dir.path());
  Console console(platform);
  ASSERT_EQ(WriteSettingsFile(platform, console, dir.Dos("VELOR.INI"), "c:\\Geo Works  "), 0);
  EXPECT_EQ(dir.ReadFile("VELOR.INI"), FiveLines("c:\\Geo Works"));
  for (std::string_view line : {kSettingsFrame, kSettingsTitle, kSettingsNote}) {
    EXPECT_EQ(line.size(), 35u);
    EXPECT_EQ(line.front(), ';');
    EXPECT_EQ(line.back(), ';');
  }
  // What is written is read back, upper-cased.
  PathText path;
  EXPECT_EQ(ReadSettingsFile(platform, console, dir.Dos("VELOR.INI"), path), 0);
  EXPECT_EQ(path.Trimmed(), "C:\\GEO WORKS");
}

// A platform on which one kind of file operation fails.
class FailingFiles : public TestPlatform {
 public:
  enum class Fail { kRead, kWrite, kClose };
  FailingFiles(const std::string& dir, Fail fail) : TestPlatform(dir), fail_(fail) {}
  int ReadFile(int handle, void* buffer, std::size_t size, std::size_t& got) override {
    if (fail_ == Fail::kRead) return kStatusOtherBase + 5;
    return TestPlatform::ReadFile(handle, buffer, size, got);
  }
  int WriteFile(int handle, const void* data, std::size_t size) override {
    if (fail_ == Fail::kWrite) return kStatusOtherBase + 28;
    return TestPlatform::WriteFile(handle, data, size);
  }
  int CloseFile(int handle) override {
    const int status = TestPlatform::CloseFile(handle);
    return fail_ == Fail::kClose ? kStatusOtherBase + 5 : status;
  }

 private:
  Fail fail_;
};

// A settings file that cannot be used ends the run with the fatal report
// on standard error, never silently.
TEST(SettingsFile, FailuresAreFatal) {
  using Fail = FailingFiles::Fail;
  struct Case {
    Fail fail;
    bool write;
    std::string report;  // after the file name
  };
  const Case cases[] = {
      {Fail::kRead, false, "\r\nrun-time error F6005: READ("},
      {Fail::kClose, false, "\r\nrun-time error F6005: CLOSE("},
      {Fail::kWrite, true, "\r\nrun-time error F6028: WRITE("},
      {Fail::kClose, true, "\r\nrun-time error F6005: CLOSE("},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.WriteFile("VELOR.INI", "GEOSPATH=C:\\GEO\r\n");
    FailingFiles platform(dir.path(), c.fail);
    Console console(platform);
    PathText path;
    const std::string file = dir.Dos("VELOR.INI");
    const int status = c.write ? WriteSettingsFile(platform, console, file, "C:\\NEW")
                               : ReadSettingsFile(platform, console, file, path);
    EXPECT_NE(status, 0);
    EXPECT_TRUE(console.failed());
    EXPECT_EQ(platform.standardError.substr(0, c.report.size() + file.size() + 1),
              c.report + file + ")");
  }
}

TEST(SettingsFile, AnUnopenableFileIsFatal) {
  TempDir dir;
  dir.MakeDir("VELOR.INI");  // a directory in the settings file's place
  TestPlatform platform(dir.path());
  Console console(platform);
  PathText path;
  EXPECT_NE(ReadSettingsFile(platform, console, dir.Dos("VELOR.INI"), path), 0);
  EXPECT_NE(platform.standardError.find("OPEN(" + dir.Dos("VELOR.INI") + ")"), std::string::npos);

  TestPlatform full(dir.path());
  Console fullConsole(full);
  EXPECT_NE(WriteSettingsFile(full, fullConsole, "C:\\dev\\full", "C:\\GEO"), 0);
  EXPECT_NE(full.standardError.find("run-time error F"), std::string::npos);
}

TEST(SettingsFile, AReadOnlyDirectoryIsFatal) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  TempDir dir;
  dir.MakeDir("ro");
  ASSERT_EQ(::chmod(dir.Host("ro").c_str(), 0555), 0);
  TestPlatform platform(dir.path());
  Console console(platform);
  FontInventory inventory;
  PathText path;
  EXPECT_EQ(LoadGeosConfiguration(platform, console, dir.Dos("ro\\VELOR.INI"), Language::kGerman,
                                  inventory, path),
            ConfigResult::kFailed);
  EXPECT_NE(platform.standardError.find("run-time error F6414: OPEN("), std::string::npos);
}

// A platform whose disk fills up after `diskRoom` bytes (the write that
// passes it writes what fits and fails), and on which chosen steps of a
// rewrite fail: opening a file whose name ends in `refusedName` for
// writing, closing a written file.
class FaultyDisk : public TestPlatform {
 public:
  using TestPlatform::TestPlatform;

  int OpenFile(std::string_view path, OpenStatus status, Access access, int& handle) override {
    if (access != Access::kRead && !refusedName.empty() && path.ends_with(refusedName)) {
      return refusedStatus;
    }
    const int result = TestPlatform::OpenFile(path, status, access, handle);
    if (result == kStatusOk && access != Access::kRead) written_.insert(handle);
    return result;
  }
  int WriteFile(int handle, const void* data, std::size_t size) override {
    const std::size_t fits = std::min(size, diskRoom);
    diskRoom -= fits;
    const int status = TestPlatform::WriteFile(handle, data, fits);
    return status == kStatusOk && fits < size ? kStatusOtherBase + 28 : status;
  }
  int CloseFile(int handle) override {
    const int status = TestPlatform::CloseFile(handle);
    const bool wasWritten = written_.erase(handle) != 0;
    return status == kStatusOk && wasWritten && closeStatus != 0 ? closeStatus : status;
  }

  std::size_t diskRoom = static_cast<std::size_t>(-1);
  std::string refusedName;
  int refusedStatus = kStatusAccessDenied;
  int closeStatus = 0;

 private:
  std::set<int> written_;
};

// Whatever fails while the settings file is rewritten, it holds either its
// old content or the five new lines, never anything between, and no
// temporary file is left behind. A failure is reported under the settings
// file's name.
TEST(WriteSettingsFile, AFailedRewriteLeavesTheOldSettingsWhole) {
  const std::string old = "; mine\r\ngeospath = C:\\OLD\r\n";
  struct Case {
    const char* name;
    std::function<void(FaultyDisk&)> fault;
    std::string report;  // the fatal report up to the file name; empty: none
  };
  const Case cases[] = {
      {"disk full after 40 bytes", [](FaultyDisk& p) { p.diskRoom = 40; },
       "\r\nrun-time error F6028: WRITE("},
      {"disk full at once", [](FaultyDisk& p) { p.diskRoom = 0; },
       "\r\nrun-time error F6028: WRITE("},
      {"close fails", [](FaultyDisk& p) { p.closeStatus = kStatusOtherBase + 5; },
       "\r\nrun-time error F6005: CLOSE("},
      {"settings file write-protected", [](FaultyDisk& p) { p.refusedName = "VELOR.INI"; },
       "\r\nrun-time error F6414: OPEN("},
      {"no fault", [](FaultyDisk&) {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.WriteFile("VELOR.INI", old);
    FaultyDisk platform(dir.path());
    c.fault(platform);
    Console console(platform);
    const std::string file = dir.Dos("VELOR.INI");
    const int status = WriteSettingsFile(platform, console, file, "C:\\NEW");
    if (c.report.empty()) {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(platform.standardError, "");
      EXPECT_EQ(dir.ReadFile("VELOR.INI"), FiveLines("C:\\NEW"));
    } else {
      EXPECT_NE(status, 0);
      EXPECT_TRUE(console.failed());
      EXPECT_EQ(platform.standardError.substr(0, c.report.size() + file.size() + 1),
                c.report + file + ")");
      EXPECT_EQ(dir.ReadFile("VELOR.INI"), old);
    }
    struct stat st;
    EXPECT_NE(::stat(dir.Host("VELOR.$$$").c_str(), &st), 0) << "temporary file left behind";
  }
}

// A directory that takes no new file, on a disk with `room` free bytes:
// bytes written over a file's existing ones take no room, bytes that grow
// it do (the write that passes the room writes what fits and fails).
class FullDiskInPlace : public TestPlatform {
 public:
  using TestPlatform::TestPlatform;

  int ReplaceFile(std::string_view, std::string_view, std::string_view) override {
    return kStatusAccessDenied;
  }
  int OpenFile(std::string_view path, OpenStatus status, Access access, int& handle) override {
    const int result = TestPlatform::OpenFile(path, status, access, handle);
    if (result == kStatusOk) position_[handle] = 0;
    return result;
  }
  int SeekFile(int handle, std::int64_t offset) override {
    position_[handle] = static_cast<std::uint64_t>(offset);
    return TestPlatform::SeekFile(handle, offset);
  }
  int WriteFile(int handle, const void* data, std::size_t size) override {
    std::uint64_t fileSize = 0;
    TestPlatform::FileSize(handle, fileSize);
    std::uint64_t& at = position_[handle];
    const std::size_t over = at < fileSize ? static_cast<std::size_t>(fileSize - at) : 0;
    const std::size_t fits = std::min(size, over + room);
    room -= fits > over ? fits - over : 0;
    const int status = TestPlatform::WriteFile(handle, data, fits);
    at += fits;
    return status == kStatusOk && fits < size ? kStatusOtherBase + 28 : status;
  }

  std::size_t room = 0;

 private:
  std::map<int, std::uint64_t> position_;
};

// Rewritten in place, the settings file is never left shorter than both
// its old and its new content: a full disk that refuses the growth leaves
// the old settings whole; a shorter or an equally long content, or one that
// fits, replaces them whole.
TEST(WriteSettingsFile, InPlaceAFullDiskLeavesTheOldSettingsWhole) {
  const std::string longPath = "C:\\" + std::string(200, 'G');
  struct Case {
    const char* name;
    std::string old;
    std::string path;
    std::size_t room;
    bool written;
  };
  const Case cases[] = {
      {"longer answer, full disk", "; mine\r\ngeospath = C:\\OLD\r\n", longPath, 0, false},
      {"longer answer, room for part of it", "; mine\r\ngeospath = C:\\OLD\r\n", longPath, 100,
       false},
      {"longer answer, room for it", "; mine\r\ngeospath = C:\\OLD\r\n", longPath, 4096, true},
      {"shorter answer, full disk", std::string(600, ';') + "\r\n", "C:\\NEW", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.WriteFile("VELOR.INI", c.old);
    FullDiskInPlace platform(dir.path());
    platform.room = c.room;
    Console console(platform);
    const int status = WriteSettingsFile(platform, console, dir.Dos("VELOR.INI"), c.path);
    EXPECT_EQ(status == 0, c.written) << platform.standardError;
    EXPECT_EQ(dir.ReadFile("VELOR.INI"), c.written ? FiveLines(c.path) : c.old);
    if (!c.written) {
      EXPECT_NE(platform.standardError.find("WRITE(" + dir.Dos("VELOR.INI") + ")"),
                std::string::npos);
    }
  }
}

// The prompt loop, with a GeoWorks directory whose font buffer file holds
// one font.
class PromptLoop : public ::testing::Test {
 protected:
  // The note for `relative`, below which no installation was found.
  std::string NoInstallation(Language language, const std::string& relative) const {
    const std::string d = dir_.Dos(relative);
    const bool english = language == Language::kEnglish;
    return std::string(english ? "No GeoWorks installation: none of "
                               : "Keine GeoWorks-Installation: nichts von ") +
           d + "\\GEOS.INI, " + d + "\\FONT\\FONTBUF, " + d + "\\PRIVDATA\\FONTBUF, " + d +
           "\\USERDATA\\FONT\\*.FNT, " + d + "\\FONT\\*.FNT, " + d + "\\USERDATA\\FONT\\TTF\\" +
           (english ? " or " : " oder ") + d + "\\FONT\\TTF\\" + (english ? " found" : " gefunden");
  }

  void SetUp() override {
    dir_.WriteFile("GeoWorks Ensemble/FONT/FONTBUF", FontBufferBytes({{0x1234, "URW Roman"}}));
  }

  ConfigResult Load(TestPlatform& platform, Console& console, Language language) {
    return LoadGeosConfiguration(platform, console, dir_.Dos("VELOR.INI"), language, inventory_,
                                 path_);
  }

  // The one font of the font buffer file, found again in the inventory.
  void ExpectTheOneFont() const {
    ASSERT_EQ(inventory_.fonts().size(), 1u);
    const InstalledFont* font = inventory_.Find(0x1234);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font, &inventory_.fonts()[0]);
    EXPECT_EQ(font->name, "URW Roman");
    EXPECT_EQ(font->kind, FontSource::kFontCache);
  }

  TempDir dir_;
  FontInventory inventory_;
  PathText path_;
};

TEST_F(PromptLoop, AsksUntilTheFontBufferFileIsFound) {
  TestPlatform platform(dir_.path());
  platform.lines = {dir_.Dos("nowhere"), dir_.Dos("GeoWorks Ensemble")};
  Console console(platform);
  EXPECT_EQ(Load(platform, console, Language::kGerman), ConfigResult::kLoaded);
  // Two prompts on the console device, each with the answer read behind it,
  // and between them every place the wrong answer was looked into.
  EXPECT_EQ(platform.device,
            kGermanPrompt + NoInstallation(Language::kGerman, "nowhere") + "\r\n" + kGermanPrompt);
  EXPECT_EQ(platform.console, "");
  EXPECT_TRUE(platform.lines.empty());
  // The answer that leads to the fonts is kept as the host path, not as the
  // alias it was typed as.
  EXPECT_EQ(dir_.ReadFile("VELOR.INI"), FiveLines(dir_.Host("GeoWorks Ensemble")));
  ExpectTheOneFont();
  std::string upper = dir_.Dos("GeoWorks Ensemble");
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(path_.Trimmed(), upper);
}

// A NUL byte in an answer would cut the path short: "VELOR.INI" and a NUL
// would make the settings file itself the font cache. Such an answer leads
// nowhere, and the prompt asks again.
TEST_F(PromptLoop, AnAnswerWithANulByteLeadsNowhere) {
  TestPlatform platform(dir_.path());
  platform.lines = {dir_.Dos("VELOR.INI") + std::string(" \0x", 3),
                    dir_.Dos("GeoWorks Ensemble") + std::string("\0", 1)};
  Console console(platform);
  EXPECT_EQ(Load(platform, console, Language::kGerman), ConfigResult::kInputEnded);
  EXPECT_TRUE(inventory_.empty());
  EXPECT_TRUE(platform.lines.empty());
}

TEST_F(PromptLoop, AsksNothingWhenTheSettingsFileLeadsToTheFonts) {
  dir_.WriteFile("VELOR.INI", "; mine\r\ngeospath = " + dir_.Dos("GeoWorks Ensemble") + "\r\n");
  TestPlatform platform(dir_.path());
  Console console(platform);
  EXPECT_EQ(Load(platform, console, Language::kGerman), ConfigResult::kLoaded);
  EXPECT_EQ(platform.device, "");
  ExpectTheOneFont();
  EXPECT_EQ(dir_.ReadFile("VELOR.INI"),
            "; mine\r\ngeospath = " + dir_.Dos("GeoWorks Ensemble") + "\r\n");
}

TEST_F(PromptLoop, EndsWhenTheInputEnds) {
  TestPlatform platform(dir_.path());
  platform.lines = {dir_.Dos("nowhere")};
  Console console(platform);
  EXPECT_EQ(Load(platform, console, Language::kEnglish), ConfigResult::kInputEnded);
  // Before the second prompt the user is told where the answer was looked
  // into; the input's end ends the prompt's line.
  EXPECT_EQ(platform.device, kEnglishPrompt + NoInstallation(Language::kEnglish, "nowhere") +
                                 "\r\n" + kEnglishPrompt + "\r\n");
  EXPECT_TRUE(inventory_.empty());
  EXPECT_FALSE(console.failed());
  EXPECT_EQ(platform.standardError, "");
  // A refused answer is never stored.
  EXPECT_EQ(dir_.ReadFile("VELOR.INI"), "");
}

// Each answer is checked before it is stored: a directory is taken when it
// holds GEOS.INI or a font place; a part of an installation (its USERDATA,
// its font directory) or a directory in one is refused, and the
// installation is offered, taken by an empty answer; an empty answer
// without an offer and a directory without an installation are refused.
TEST_F(PromptLoop, TakesOnlyAnInstallationAndOffersTheOneAround) {
  const std::string geo = "GEOWORKS";
  dir_.WriteFile(geo + "/GEOS.INI", "[system]\r\n");
  dir_.WriteFile(geo + "/USERDATA/FONT/FONTBUF", FontBufferBytes({{0x1234, "URW Roman"}}));
  dir_.MakeDir(geo + "/USERDATA/FONT/TTF");
  dir_.MakeDir(geo + "/DOCUMENT");
  dir_.WriteFile("fontless/GEOS.INI", "[system]\r\n");
  dir_.MakeDir("empty");
  struct Case {
    const char* name;
    std::vector<std::string> answers;
    std::string stored;              // what VELOR.INI names afterwards, relative; empty: nothing
    std::vector<std::string> notes;  // the notes, in order ("?" an offer, "-" a refusal)
  };
  const Case cases[] = {
      {"an installation", {geo}, geo, {}},
      {"its USERDATA, then the offer", {geo + "/USERDATA", ""}, geo, {"?"}},
      {"its TrueType directory", {geo + "/USERDATA/FONT/TTF", ""}, geo, {"?"}},
      {"a directory in it", {geo + "/DOCUMENT", ""}, geo, {"-", "?"}},
      {"an offer declined", {geo + "/USERDATA", "empty"}, "", {"?", "-"}},
      {"GEOS.INI without a font", {"fontless"}, "fontless", {}},
      {"an empty answer", {""}, "", {"0"}},
      {"no installation", {"empty", "/"}, "", {"-", "-"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.WriteFile("VELOR.INI", "");
    TestPlatform platform(dir_.path());
    for (const std::string& answer : c.answers) {
      platform.lines.push_back(answer.empty() || answer == "/" ? answer : dir_.Dos(answer));
    }
    Console console(platform);
    const ConfigResult result = Load(platform, console, Language::kEnglish);
    EXPECT_EQ(result, c.stored.empty() ? ConfigResult::kInputEnded : ConfigResult::kLoaded);
    EXPECT_EQ(dir_.ReadFile("VELOR.INI"), c.stored.empty() ? "" : FiveLines(dir_.Host(c.stored)));
    std::string expected;
    std::string previous;
    for (std::size_t i = 0; i < c.answers.size(); ++i) {
      expected += kEnglishPrompt;
      const std::string typed = c.answers[i].empty() ? previous : c.answers[i];
      if (i < c.notes.size()) {
        const std::string& kind = c.notes[i];
        if (kind == "0") {
          expected += "No directory given\r\n";
        } else if (kind == "-") {
          expected += (typed == "/" ? "No GeoWorks installation: none of /GEOS.INI, "
                                      "/FONT/FONTBUF, /PRIVDATA/FONTBUF, /USERDATA/FONT/*.FNT, "
                                      "/FONT/*.FNT, /USERDATA/FONT/TTF/ or /FONT/TTF/ found"
                                    : NoInstallation(Language::kEnglish, typed)) +
                      "\r\n";
        }
        if (kind == "?" || (kind == "-" && i + 1 < c.notes.size() && c.notes[i + 1] == "?")) {
          expected += dir_.Dos(typed) + " lies in the GeoWorks installation " + dir_.Dos(geo) +
                      "; an empty answer takes it\r\n";
          if (kind == "-") ++i, expected += kEnglishPrompt;
        }
      }
      previous = typed;
    }
    if (c.stored.empty()) expected += kEnglishPrompt + "\r\n";
    EXPECT_EQ(platform.device, expected);
  }
}

TEST_F(PromptLoop, EndsAtCtrlZ) {
  TestPlatform platform(dir_.path());
  platform.lines = {"\x1A"};
  Console console(platform);
  EXPECT_EQ(Load(platform, console, Language::kGerman), ConfigResult::kInputEnded);
  EXPECT_EQ(dir_.ReadFile("VELOR.INI"), "");
}

TEST_F(PromptLoop, PromptsBehindAnOpenLineOnANewLine) {
  TestPlatform platform(dir_.path());
  Console console(platform);
  console.Write(Channel::kConsoleDevice, Record().Skip(1).Text("earlier"));
  EXPECT_EQ(Load(platform, console, Language::kGerman), ConfigResult::kInputEnded);
  EXPECT_EQ(platform.device, "earlier\r\n" + kGermanPrompt + "\r\n");
}

// Another run that stores its answer right after this one: the user is
// told which directory the settings file names now.
TEST_F(PromptLoop, SaysWhenAnotherRunChangedTheSettings) {
  class OtherRunAfter : public TestPlatform {
   public:
    using TestPlatform::TestPlatform;
    int ReplaceFile(std::string_view path, std::string_view temporaryName,
                    std::string_view content) override {
      const int status = TestPlatform::ReplaceFile(path, temporaryName, content);
      if (status == kStatusOk) {
        TestPlatform::ReplaceFile(path, temporaryName, "geospath = C:\\OTHER\r\n");
      }
      return status;
    }
  };
  OtherRunAfter platform(dir_.path());
  platform.lines = {dir_.Dos("GeoWorks Ensemble")};
  Console console(platform);
  EXPECT_EQ(Load(platform, console, Language::kEnglish), ConfigResult::kLoaded);
  EXPECT_EQ(platform.device,
            kEnglishPrompt + "VELOR.INI was changed by another run meanwhile: C:\\OTHER");
  ExpectTheOneFont();
}

}  // namespace
}  // namespace velor
