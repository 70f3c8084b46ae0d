// Runs of the built program under the conditions a careful Unix program
// must bear: links planted where the settings file is rewritten, closed
// standard descriptors, settings and database files with lines that never
// end, a reader that goes away, UTF-8 for pipes on request, and an
// installed copy in a directory that is not the user's. Each run is made in
// a fresh installation (a program directory with a copy of velor, its
// VELOR.DAT and VELOR.INI, a GeoWorks directory and a document) without a
// controlling terminal, so that the console device is standard error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "config/settings.h"
#include "platform/posix_read_ahead.h"
#ifdef VELOR_HAVE_ARCHIVE
#include "support/archive_writer.h"
#endif
#include "support/descriptor_limit.h"
#include "support/geos_fixture.h"
#include "support/installation.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"

namespace velor::testing {
namespace {

namespace fs = std::filesystem;

const std::string kGermanPrompt = "Dein GeoWorks-PFAD, bitte: ";

// PROG with velor, VELOR.DAT and a VELOR.INI that leads to GEO; GEO with
// one installed font; DOCS with LETTER.000 (an installed, a database and an
// unknown font). Open to every user, so that an unprivileged run can use it.
class Installation {
 public:
  Installation() {
    MakeInstallation(dir_, VELOR_BINARY);
    dir_.WriteFile("DOCS/LETTER.000", Letter());
  }

  static std::string Letter(const std::string& longName = "Letter") {
    return DocumentWithFonts({.version = 2, .longName = longName, .token = "WP00"},
                             {0x1000, 0x2000, 0x7ABC}, 1024, 160, 64);
  }

  // The settings file that leads to GEO.
  std::string Settings() const { return SettingsLeadingToGeo(dir_); }

  // The German report of LETTER.000.
  std::string Report() const {
    return Lines({"", dir_.Dos("DOCS") + "\\LETTER.000  ",
                  "\"Letter                          \"  von: WP00-1     ein GWEv2 Dokument",
                  Pad("   2000 *Times Roman PS    7ABC  ..unbekannt..  ", 72)}) +
           "\r\n";
  }

  const TempDir& dir() const { return dir_; }
  std::string Host(std::string_view relative) const { return dir_.Host(relative); }
  std::string Program() const { return dir_.Host("PROG/velor"); }

  ProgramResult Run(const std::vector<std::string>& arguments, const std::string& input = "",
                    StandardOutput output = StandardOutput::kCaptured) const {
    return RunProgram(Program(), arguments, dir_.Host("DOCS"), input, output);
  }

  // Runs velor through the shell: `script` sees the program as "$0".
  ProgramResult Shell(const std::string& script, const std::string& input = "",
                      bool unprivileged = false) const {
    return RunProgram("/bin/bash", {"-c", script, Program()}, dir_.Host("DOCS"), input,
                      StandardOutput::kCaptured, unprivileged);
  }

 private:
  TempDir dir_;
};

std::string FatalReport(int status, std::string_view operation, const std::string& file,
                        std::string_view description) {
  return "\r\nrun-time error F" + std::to_string(status) + ": " + std::string(operation) + "(" +
         file + ")\r\n- " + std::string(description) + "\r\n";
}

// --- The temporary file of the settings rewrite -----------------------------

// Whatever stands at VELOR.$$$ when the answer to the prompt is stored, no
// file elsewhere is written or made: a plain file of the user's is removed
// first, anything else ends the run with the report.
TEST(PlantedTemporary, NothingElsewhereIsWrittenOrMade) {
  struct Case {
    const char* name;
    std::function<void(const Installation&)> plant;
    int exitStatus;
    bool rewritten;
  };
  const Case cases[] = {
      {"symbolic link to a file",
       [](const Installation& i) {
         fs::create_symlink(i.Host("victim"), i.Host("PROG/VELOR.$$$"));
       },
       1, false},
      {"dangling symbolic link",
       [](const Installation& i) {
         fs::remove(i.Host("victim"));
         fs::create_symlink(i.Host("victim"), i.Host("PROG/VELOR.$$$"));
       },
       1, false},
      {"hard link",
       [](const Installation& i) {
         fs::create_hard_link(i.Host("victim"), i.Host("PROG/VELOR.$$$"));
       },
       0, true},
      {"link loop",
       [](const Installation& i) { fs::create_symlink("VELOR.$$$", i.Host("PROG/VELOR.$$$")); }, 1,
       false},
      {"stale file of the user's",
       [](const Installation& i) { i.dir().WriteFile("PROG/VELOR.$$$", "half a settings fi"); }, 0,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Installation installation;
    const std::string old = "geospath = nowhere\r\n";
    installation.dir().WriteFile("PROG/VELOR.INI", old);
    const std::string victim = "not the settings\n";
    installation.dir().WriteFile("victim", victim);
    c.plant(installation);
    const bool victimThere = fs::exists(installation.Host("victim"));

    const ProgramResult outcome = installation.Run({}, installation.Host("GEO") + "\n");
    EXPECT_EQ(outcome.exitStatus, c.exitStatus);
    const std::string settings = installation.dir().ReadFile("PROG/VELOR.INI");
    if (c.rewritten) {
      EXPECT_EQ(outcome.standardOutput, installation.Report());
      EXPECT_EQ(outcome.standardError, kGermanPrompt);
      EXPECT_EQ(settings, Lines({kSettingsFrame, kSettingsTitle, kSettingsNote, kSettingsFrame,
                                 "geospath = " + installation.Host("GEO"), ""}));
      EXPECT_FALSE(fs::exists(fs::symlink_status(installation.Host("PROG/VELOR.$$$"))));
    } else {
      EXPECT_EQ(outcome.standardOutput, "");
      EXPECT_EQ(
          outcome.standardError,
          std::string(kGermanPrompt) +
              FatalReport(6415, "OPEN", installation.dir().Dos("PROG/VELOR.INI"), "File exists"));
      EXPECT_EQ(settings, old);
    }
    EXPECT_EQ(fs::exists(installation.Host("victim")), victimThere);
    if (victimThere) {
      EXPECT_EQ(installation.dir().ReadFile("victim"), victim);
    }
  }
}

// The rewritten settings file keeps the permission bits of the one it
// replaces, also when VELOR.INI is a link: the file it leads to is replaced
// where it is.
TEST(SettingsRewrite, KeepsThePermissionBits) {
  for (const fs::perms mode : {fs::perms(0600), fs::perms(0640)}) {
    for (const bool link : {false, true}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(mode)) + (link ? " link" : ""));
      Installation installation;
      const std::string file = installation.Host(link ? "ELSEWHERE/settings" : "PROG/VELOR.INI");
      if (link) {
        fs::remove(installation.Host("PROG/VELOR.INI"));
        installation.dir().WriteFile("ELSEWHERE/settings", "geospath = nowhere\r\n");
        fs::create_symlink(file, installation.Host("PROG/VELOR.INI"));
      } else {
        installation.dir().WriteFile("PROG/VELOR.INI", "geospath = nowhere\r\n");
      }
      fs::permissions(file, mode);
      const ProgramResult outcome = installation.Run({}, installation.Host("GEO") + "\n");
      EXPECT_EQ(outcome.exitStatus, 0);
      EXPECT_EQ(outcome.standardOutput, installation.Report());
      struct stat st;
      ASSERT_EQ(::stat(file.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, static_cast<mode_t>(mode));
      EXPECT_NE(installation.dir()
                    .ReadFile(link ? "ELSEWHERE/settings" : "PROG/VELOR.INI")
                    .find("geospath = " + installation.Host("GEO")),
                std::string::npos);
      EXPECT_EQ(fs::is_symlink(installation.Host("PROG/VELOR.INI")), link);
    }
  }
}

// A VELOR.INI that is a link leading nowhere is not created through: the
// run says so and the place the link points to stays empty.
TEST(SettingsRead, ADanglingLinkIsReportedNotFollowed) {
  Installation installation;
  fs::remove(installation.Host("PROG/VELOR.INI"));
  fs::create_symlink(installation.Host("nothing"), installation.Host("PROG/VELOR.INI"));
  const ProgramResult outcome = installation.Run({});
  EXPECT_EQ(outcome.exitStatus, 1);
  EXPECT_EQ(outcome.standardError,
            FatalReport(6416, "OPEN", installation.dir().Dos("PROG/VELOR.INI"), "File not found"));
  EXPECT_FALSE(fs::exists(installation.Host("nothing")));
}

// --- The prompt ----------------------------------------------------------------

// An answer that leads to the fonts is stored as the host path it leads to,
// blanks and UTF-8 kept; "~/" is the home directory. A wrong answer is
// followed by where it was looked into.
TEST(PromptAnswers, AreStoredAsHostPaths) {
  struct Case {
    const char* name;
    std::string geo;     // the GeoWorks directory, in the installation
    std::string answer;  // "@" stands for the installation
    std::string standardError;
  };
  const Case cases[] = {
      {"blanks and UTF-8", "Geo W\xC3\xB6rks", "@/Geo W\xC3\xB6rks\n", kGermanPrompt},
      {"home directory", "GEO", "~/GEO\n", kGermanPrompt},
      {"wrong, then right", "GEO", "@/NOWHERE\n@/GEO\n",
       std::string(kGermanPrompt) +
           "Keine GeoWorks-Installation: nichts von @/NOWHERE/GEOS.INI, @/NOWHERE/FONT/FONTBUF, "
           "@/NOWHERE/PRIVDATA/FONTBUF, @/NOWHERE/USERDATA/FONT/*.FNT, @/NOWHERE/FONT/*.FNT, "
           "@/NOWHERE/USERDATA/FONT/TTF/ oder @/NOWHERE/FONT/TTF/ gefunden\r\n" +
           std::string(kGermanPrompt)},
      {"its font directory, then the offer", "GEO", "@/GEO/FONT\n\n",
       std::string(kGermanPrompt) + "@/GEO/FONT liegt in der GeoWorks-Installation @/GEO; " +
           "eine leere Antwort nimmt sie\r\n" + std::string(kGermanPrompt)},
      {"DOS path", "GEO", "@DOS\\GEO\n", kGermanPrompt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Installation installation;
    if (c.geo != "GEO") fs::rename(installation.Host("GEO"), installation.Host(c.geo));
    installation.dir().WriteFile("PROG/VELOR.INI", "geospath = nowhere\r\n");
    const auto expand = [&](std::string text) {
      for (std::size_t at; (at = text.find("@DOS")) != std::string::npos;) {
        text.replace(at, 4, installation.dir().Dos(""));
      }
      for (std::size_t at; (at = text.find('@')) != std::string::npos;) {
        text.replace(at, 1, installation.Host(""));
      }
      return text;
    };
    const ProgramResult outcome =
        installation.Shell("HOME=" + installation.Host("") + " exec \"$0\"", expand(c.answer));
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.standardError, expand(c.standardError));
    EXPECT_EQ(outcome.standardOutput, installation.Report());
    EXPECT_EQ(installation.dir().ReadFile("PROG/VELOR.INI"),
              Lines({kSettingsFrame, kSettingsTitle, kSettingsNote, kSettingsFrame,
                     "geospath = " + installation.Host(c.geo), ""}));
  }
}

// A settings file its owner write-protected is not replaced by the
// superuser either: the run ends with the report, the file keeps its
// content and its bits.
TEST(SettingsRewrite, AWriteProtectedFileIsKeptAlsoForTheSuperuser) {
  if (::geteuid() != 0) GTEST_SKIP() << "for the superuser, whom permissions do not bind";
  Installation installation;
  const std::string old = "geospath = nowhere\r\n";
  installation.dir().WriteFile("PROG/VELOR.INI", old);
  fs::permissions(installation.Host("PROG/VELOR.INI"), fs::perms(0444));
  const ProgramResult outcome = installation.Run({}, installation.Host("GEO") + "\n");
  EXPECT_EQ(outcome.exitStatus, 1);
  EXPECT_EQ(
      outcome.standardError,
      std::string(kGermanPrompt) +
          FatalReport(6414, "OPEN", installation.dir().Dos("PROG/VELOR.INI"), "Access denied"));
  EXPECT_EQ(installation.dir().ReadFile("PROG/VELOR.INI"), old);
  EXPECT_EQ(fs::status(installation.Host("PROG/VELOR.INI")).permissions(), fs::perms(0444));
}

// Two runs that store their answers at the same moment take turns: both
// end with status 0, and the settings file holds the five lines of one of
// the two answers, never a mixture and never a failure.
TEST(SettingsRewrite, TwoRunsAnsweringAtOnceBothSucceed) {
  Installation installation;
  fs::copy(installation.Host("GEO"), installation.Host("GEO2"), fs::copy_options::recursive);
  const std::string script =
      "ini=" + installation.Host("PROG/VELOR.INI") + "; a=" + installation.Host("GEO") +
      "; b=" + installation.Host("GEO2") +
      "; for i in $(seq 40); do printf 'geospath = nowhere\\r\\n' > \"$ini\"; "
      "printf '%s\\n' \"$a\" | \"$0\" >/dev/null 2>&1 & p=$!; "
      "printf '%s\\n' \"$b\" | \"$0\" >/dev/null 2>&1 & q=$!; "
      "wait $p || echo \"round $i: first run failed\"; "
      "wait $q || echo \"round $i: second run failed\"; "
      "tail -n 1 \"$ini\" | grep -qxE \"geospath = ($a|$b).\" || echo \"round $i: $(cat "
      "\"$ini\")\"; "
      "[ $(wc -l < \"$ini\") -eq 5 ] || echo \"round $i: not five lines\"; "
      "done";
  const ProgramResult outcome = installation.Shell(script);
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(outcome.standardOutput, "");
  EXPECT_FALSE(fs::exists(installation.Host("PROG/VELOR.$$$")));
}

// --- Closed standard descriptors -------------------------------------------

// A descriptor closed when the program starts is never taken by a file the
// program opens: the fatal report cannot land in VELOR.INI. Without
// standard output the run fails.
TEST(ClosedDescriptors, NoFileTakesTheirPlace) {
  struct Case {
    int fd;
    bool failingRewrite;  // a planted link makes the rewrite after the prompt fail
    int exitStatus;
    bool reportOnStandardError;
  };
  const Case cases[] = {
      {0, false, 0, false}, {0, true, 1, false},  // no input: the prompt ends the run
      {1, false, 1, true},  {1, true, 1, true},   //
      {2, false, 0, false}, {2, true, 1, false},  // the report goes nowhere, not into a file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fd) + (c.failingRewrite ? " failing rewrite" : " normal run"));
    Installation installation;
    std::string old = installation.Settings();
    if (c.failingRewrite) {
      old = "geospath = nowhere\r\n";
      installation.dir().WriteFile("PROG/VELOR.INI", old);
      fs::create_symlink(installation.Host("victim"), installation.Host("PROG/VELOR.$$$"));
    }
    const std::string script = "exec \"$0\" " + std::to_string(c.fd) + ">&-";
    const ProgramResult outcome = installation.Shell(script, installation.Host("GEO") + "\n");
    EXPECT_EQ(outcome.exitStatus, c.exitStatus);
    EXPECT_EQ(outcome.standardError.find("run-time error") != std::string::npos,
              c.reportOnStandardError)
        << outcome.standardError;
    if (c.fd == 1 && !c.failingRewrite) {
      EXPECT_EQ(outcome.standardError, FatalReport(6009, "WRITE", "CON", "Bad file descriptor"));
    }
    if (c.fd == 2 && !c.failingRewrite) {
      EXPECT_EQ(outcome.standardOutput, installation.Report());
    }
    EXPECT_EQ(installation.dir().ReadFile("PROG/VELOR.INI"), old);
    EXPECT_FALSE(fs::exists(installation.Host("victim")));
  }
}

// --- Few descriptors ---------------------------------------------------------

// With only a few descriptors to open files with, the documents the reading
// threads could not open for want of one are opened in their turn: every
// document is reported as with descriptors to spare, and none is named as
// unreadable. Small documents, and large ones while a large buffer is free,
// are read whole and closed at once; those too large to be read whole stay
// open until their turn.
TEST(FewDescriptors, EveryDocumentIsReadAsWithMany) {
  if (kSanitizersNeedDescriptors) {
    GTEST_SKIP() << "the sanitizers' own checks need free descriptors";
  }
  Installation installation;
  for (int d = 0; d < 20; ++d) {
    for (int f = 0; f < 12; ++f) {
      const std::size_t size = f % 2 == 0   ? 2048
                               : f % 6 == 5 ? ReadAhead::kHeldLimit + 4096
                                            : 70000;
      installation.dir().WriteFile(
          "DOCS/D" + std::to_string(d) + "/F" + std::to_string(f) + ".000",
          DocumentWithFonts({.version = 2, .longName = "Doc", .token = "WP00"},
                            {0x1000, static_cast<std::uint16_t>(0x2000 + f)}, size, 160, 64));
    }
  }
  const ProgramResult many = installation.Run({"/S"});
  ASSERT_EQ(many.exitStatus, 0);
  ASSERT_EQ(many.standardError.find("nicht lesbar"), std::string::npos);
  ASSERT_EQ(std::count(many.standardOutput.begin(), many.standardOutput.end(), '"'), 2 * 241);
  // 0 to 2 and the directories the walk holds leave two to four free.
  for (const int limit : {6, 7, 8, 9}) {
    SCOPED_TRACE("ulimit -n " + std::to_string(limit));
    const ProgramResult few =
        installation.Shell("ulimit -n " + std::to_string(limit) + " && exec \"$0\" /S");
    EXPECT_EQ(few.exitStatus, 0);
    EXPECT_EQ(few.standardError, many.standardError);
    EXPECT_EQ(few.standardOutput, many.standardOutput);
  }
}

#ifdef VELOR_HAVE_ARCHIVE
// With --archives over a tree of 40 ZIPs, each holding two documents, the
// containers do not keep a descriptor each: under a limit of 16 every
// document is reported as with many.
TEST(FewDescriptors, ManyArchivesAreReadAsWithMany) {
  if (kSanitizersNeedDescriptors) {
    GTEST_SKIP() << "the sanitizers' own checks need free descriptors";
  }
  Installation installation;
  for (int a = 0; a < 40; ++a) {
    std::vector<ArchiveItem> items;
    for (int f = 0; f < 2; ++f) {
      items.push_back(
          {.path = "IN/F" + std::to_string(f) + ".000",
           .bytes = DocumentWithFonts({.version = 2, .longName = "Doc", .token = "WP00"},
                                      {0x1000, static_cast<std::uint16_t>(0x2000 + a * 2 + f)},
                                      2048, 160, 64)});
    }
    const std::string zip = WriteArchive({"zip", "", "", ""}, items);
    ASSERT_FALSE(zip.empty());
    installation.dir().WriteFile(
        "DOCS/D" + std::to_string(a % 5) + "/A" + std::to_string(a) + ".ZIP", zip);
  }
  const ProgramResult many = installation.Run({"/S", "--archives"});
  ASSERT_EQ(many.exitStatus, 0);
  ASSERT_EQ(many.standardError.find("nicht lesbar"), std::string::npos);
  // LETTER.000 and the 80 documents of the archives.
  ASSERT_EQ(std::count(many.standardOutput.begin(), many.standardOutput.end(), '"'), 2 * 81);
  const ProgramResult few = installation.Shell("ulimit -n 16 && exec \"$0\" /S --archives");
  EXPECT_EQ(few.exitStatus, 0);
  EXPECT_EQ(few.standardError, many.standardError);
  EXPECT_EQ(few.standardOutput, many.standardOutput);
}
#endif

// --- Lines without an end ----------------------------------------------------

// A line of 64 MiB without a line end costs nothing but its reading: the
// valid line behind it is still read, in the settings file and in the
// database alike.
TEST(LongLines, TheLineAfterAHugeOneIsRead) {
  const std::string huge(64u << 20, '\0');
  Installation installation;
  installation.dir().WriteFile("PROG/VELOR.INI", ";" + huge + "\n" + installation.Settings());
  installation.dir().WriteFile("PROG/VELOR.DAT", huge + "\n2000 Times Roman PS\r\n");
  const ProgramResult outcome = installation.Run({});
  EXPECT_FALSE(outcome.timedOut);
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(outcome.standardError, "");
  EXPECT_EQ(outcome.standardOutput, installation.Report());
}

// --- Pipes -------------------------------------------------------------------

// A reader that takes one line and goes: the run ends without a report, with
// the status of a filter ended by SIGPIPE.
TEST(Pipes, HeadOfALargeReportEndsQuietly) {
  Installation installation;
  GeosDocument doc({.version = 2, .longName = "Long", .token = "WP00"}, 256);
  for (std::uint16_t i = 0; i < 3000; ++i) doc.PutRecord(256 + 32 * i, 0x4000 + i);
  for (const char* name : {"DOCS/A.000", "DOCS/B.000", "DOCS/C.000"}) {
    installation.dir().WriteFile(name, doc.bytes() + std::string(256, '\0'));
  }
  const ProgramResult outcome =
      installation.Shell("\"$0\" | head -1 >/dev/null; exit \"${PIPESTATUS[0]}\"");
  EXPECT_EQ(outcome.exitStatus, 141);
  EXPECT_EQ(outcome.standardError, "");
}

// --utf8: UTF-8 with LF line ends for a pipe too, and no trailing blanks.
TEST(Pipes, Utf8OnRequest) {
  Installation installation;
  // The long name in the GeoWorks character set: u with diaeresis, sharp s.
  installation.dir().WriteFile("DOCS/LETTER.000", Installation::Letter("Gr\x9F\xA7"));
  const ProgramResult outcome = installation.Run({"--utf8"});
  EXPECT_EQ(outcome.exitStatus, 0);
  EXPECT_EQ(outcome.standardOutput, "\n" + installation.dir().Dos("DOCS") + "\\LETTER.000\n" +
                                        "\"Gr\xC3\xBC\xC3\x9F" + std::string(28, ' ') +
                                        "\"  von: WP00-1     ein GWEv2 Dokument\n"
                                        "   2000 *Times Roman PS    7ABC  ..unbekannt..\n");
  // The help too, whole, with no pause on a pipe.
  const ProgramResult help = installation.Run({"--utf8", "/H"});
  EXPECT_NE(help.standardOutput.find("gro\xC3\x9F"
                                     "e Hilfe"),
            std::string::npos);
  EXPECT_EQ(help.standardOutput.find_first_of("\r\xE1"), std::string::npos);
  EXPECT_EQ(help.standardOutput.find(" \n"), std::string::npos);
  EXPECT_EQ(help.standardOutput.find("ANY KEY"), std::string::npos);
  // Without it, code page 437 and CR LF as the DOS program wrote them.
  const ProgramResult plain = installation.Run({});
  EXPECT_NE(plain.standardOutput.find("\"Gr\x81\xE1 "), std::string::npos);
  EXPECT_NE(plain.standardOutput.find("..unbekannt..  "), std::string::npos);
  EXPECT_NE(plain.standardOutput.find(" \r\n"), std::string::npos);
}

// Bytes of a document's names reach files and pipes as they are.
TEST(Pipes, ControlBytesOfNamesAreKept) {
  Installation installation;
  installation.dir().WriteFile("DOCS/LETTER.000", Installation::Letter("A\x1B[2J\x07Z"));
  const ProgramResult outcome = installation.Run({});
  EXPECT_NE(outcome.standardOutput.find("\"A\x1B[2J\x07Z "), std::string::npos);
}

// --- Files beside the TrueType fonts ---------------------------------------------

// The licence texts an installation keeps beside its TrueType fonts are
// passed over without a word; a damaged font file is named by its host path
// in the run's language, its line ended before the report begins, also when
// the console device and standard output are one pipe.
TEST(FontFiles, OnlyDamagedFontFilesAreNamed) {
  Installation installation;
  const TempDir& dir = installation.dir();
  dir.WriteFile("GEO/USERDATA/FONT/TTF/nimb_gpl.txt", "GNU GENERAL PUBLIC LICENSE\n");
  dir.WriteFile("GEO/USERDATA/FONT/TTF/OFL-SIL.txt", "SIL Open Font License\n");
  // A TrueType header whose table directory ends past the end of the file.
  dir.WriteFile("GEO/USERDATA/FONT/TTF/Cut Font.ttf", std::string("\0\1\0\0\0\5", 6) + "xxxxxx");
  const std::string cut = installation.Host("GEO/USERDATA/FONT/TTF/Cut Font.ttf");
  struct Case {
    std::vector<std::string> switches;
    std::string note;
  };
  const Case cases[] = {
      {{}, "Fontdatei ist nicht lesbar: " + cut + "\r\n"},
      {{"/L"}, "Font file cannot be read: " + cut + "\r\n"},
  };
  for (const Case& c : cases) {
    std::string arguments;
    for (const std::string& s : c.switches) arguments += " " + s;
    const ProgramResult alone = installation.Run(c.switches);
    EXPECT_EQ(alone.exitStatus, 0);
    EXPECT_EQ(alone.standardError, c.note);
    const ProgramResult joined = installation.Shell("\"$0\"" + arguments + " 2>&1");
    EXPECT_EQ(joined.exitStatus, 0);
    EXPECT_EQ(joined.standardOutput, c.note + alone.standardOutput) << arguments;
  }
  // The listing shows both kinds of file.
  const ProgramResult listing = installation.Run({"--list-fonts", "/L"});
  EXPECT_EQ(listing.exitStatus, 0);
  for (const char* line :
       {"Not taken by GeoWorks: NIMB_GPL.TXT (no font file)\r\n",
        "Not taken by GeoWorks: OFL-SIL.TXT (no font file)\r\n", " (damaged)\r\n"}) {
    EXPECT_NE(listing.standardOutput.find(line), std::string::npos)
        << line << listing.standardOutput;
  }
}

// --- An installed copy ---------------------------------------------------------

// `cmake --install` into a prefix; the installed program keeps its settings
// in the user's settings directory, whether or not its bin directory takes
// files, and finds its database in share/velor. Its first run asks, also
// when the directory searched lies in the home directory (the DOS view has
// then listed the home directory before the settings directory is made).
TEST(Install, AnInstalledCopyKeepsItsSettingsInTheUsersDirectory) {
  if (::geteuid() == 0 && !CanBecomeNobody()) GTEST_SKIP() << "cannot become user 65534";
  Installation installation;
  const std::string prefix = installation.Host("prefix");
  const ProgramResult install = RunProgram(
      VELOR_CMAKE, {"--install", VELOR_BUILD_DIR, "--prefix", prefix}, installation.Host(""));
  ASSERT_EQ(install.exitStatus, 0) << install.standardOutput << install.standardError;
  for (const char* file : {"bin/velor", "share/velor/VELOR.DAT", "share/man/man1/velor.1"}) {
    EXPECT_TRUE(fs::is_regular_file(prefix + "/" + file)) << file;
  }
  const uid_t user = geteuid() == 0 ? kNobody : geteuid();

  struct Case {
    const char* name;
    std::string environment;
    std::string settings;  // where the settings file is made, in the installation
    bool binWritable;      // the user may write the bin directory (~/.local/bin)
    std::string argument;  // the directory searched, relative to the installation
  };
  const Case cases[] = {
      {"default", "HOME=" + installation.Host("home"), "home/.config/velor/VELOR.INI", false, ""},
      {"XDG_CONFIG_HOME", "HOME=/nonexistent XDG_CONFIG_HOME=" + installation.Host("config"),
       "config/velor/VELOR.INI", false, ""},
      {"writable bin", "HOME=" + installation.Host("home"), "home/.config/velor/VELOR.INI", true,
       ""},
      {"search below home", "HOME=" + installation.Host("home"), "home/.config/velor/VELOR.INI",
       false, "home/Documents"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(installation.Host("home"));
    fs::remove_all(installation.Host("config"));
    installation.dir().MakeDir("home/Documents");
    installation.dir().WriteFile("home/Documents/LETTER.000", Installation::Letter());
    installation.dir().MakeDir("config");
    for (const char* dir : {"home", "home/Documents", "config"}) {
      ASSERT_EQ(::chown(installation.Host(dir).c_str(), user, static_cast<gid_t>(-1)), 0);
    }
    ASSERT_EQ(::chown(installation.Host("prefix/bin").c_str(), c.binWritable ? user : 0,
                      static_cast<gid_t>(-1)),
              0);
    fs::permissions(installation.Host("prefix/bin"), fs::perms(0755));
    std::string script =
        "unset XDG_CONFIG_HOME; exec env " + c.environment + " " + prefix + "/bin/velor";
    if (!c.argument.empty()) script += " " + installation.Host(c.argument) + " /S";
    const ProgramResult run =
        installation.Shell(script, installation.Host("GEO") + "\n", /*unprivileged=*/true);
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    EXPECT_NE(run.standardError.find(kGermanPrompt), std::string::npos) << run.standardError;
    EXPECT_NE(run.standardOutput.find("LETTER.000"), std::string::npos) << run.standardOutput;
    EXPECT_NE(
        installation.dir().ReadFile(c.settings).find("geospath = " + installation.Host("GEO")),
        std::string::npos);
    // The next run finds its settings there.
    const ProgramResult again = installation.Shell(script, "", true);
    EXPECT_EQ(again.exitStatus, 0) << again.standardError;
    EXPECT_EQ(again.standardError.find(kGermanPrompt), std::string::npos) << again.standardError;
    EXPECT_NE(again.standardOutput.find("LETTER.000"), std::string::npos);
    EXPECT_FALSE(fs::exists(prefix + "/bin/VELOR.INI"));
  }
}

}  // namespace
}  // namespace velor::testing
