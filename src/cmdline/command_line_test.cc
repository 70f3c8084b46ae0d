#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "cmdline/date_time.h"
#include "cmdline/options.h"
#include "support/test_platform.h"

namespace velor {
namespace {

using testing::TestPlatform;

// The test platform with a root directory of the test's choosing.
class RootPlatform : public TestPlatform {
 public:
  bool HostRootHasEntry(std::string_view name) override {
    return rootEntries.count(std::string(name)) != 0;
  }
  std::set<std::string> rootEntries;
};

std::string BoundText(char letter, const DateBound& bound) {
  if (!bound.set) return "";
  char text[40];
  std::snprintf(text, sizeof text, " %c=%04d-%02d-%02d", letter, (bound.date >> 9) + 1980,
                (bound.date >> 5) & 15, bound.date & 31);
  std::string result = text;
  if (bound.time != kNoTime) {
    std::snprintf(text, sizeof text, "T%02d:%02d:%02d", bound.time >> 11, (bound.time >> 5) & 63,
                  (bound.time & 31) * 2);
    result += text;
  }
  return result;
}

// Everything the evaluation set, in one line; NUL shows as "~".
std::string Describe(const RunOptions& o) {
  std::string s;
  const LongOptions& l = o.longOptions;
  if (l.json) s += " --json";
  if (l.summary) s += " --summary";
  if (l.missingStatus) s += " --missing-status";
  if (l.missingStatusAny) s += " --missing-status=any";
  if (l.listFonts) s += " --list-fonts";
  if (l.patternScan) s += " --pattern-scan";
  if (l.hostPaths) s += " --host-paths";
  if (l.utf8) s += " --utf8";
  if (l.cp437) s += " --cp437";
  if (o.directoryGiven) s += " dir=" + std::string(o.directory.Trimmed());
  if (o.fileNameGiven) s += " name=" + std::string(o.pattern.Trimmed());
  if (o.subdirectories) s += " S";
  if (o.paging) s += " P";
  if (o.allDates) s += " Z";
  if (o.knownFonts) s += " K";
  if (o.tokenGiven) {
    s += " F=";
    for (char c : o.tokenFilter.Full()) s += c == '\0' ? '~' : c;
  }
  if (o.languageSwitchSeen) s += o.pendingLanguage == Language::kEnglish ? " L=en" : " L=de";
  s += BoundText('N', o.after) + BoundText('V', o.before) + BoundText('A', o.on);
  return s.empty() ? s : s.substr(1);
}

struct Outcome {
  Evaluation evaluation;
  RunOptions options;
};

Outcome Evaluate(const std::vector<std::string>& arguments,
                 const std::set<std::string>& rootEntries = {},
                 Language language = Language::kGerman) {
  RootPlatform platform;  // today is 22 December 2026
  platform.rootEntries = rootEntries;
  const Messages messages;
  Outcome outcome{Evaluation::kOptions, RunOptions()};
  outcome.options.pendingLanguage = language;
  outcome.evaluation =
      EvaluateCommandLine(arguments, language, messages, platform, outcome.options);
  return outcome;
}

std::string Join(const std::vector<std::string>& arguments) {
  std::string s;
  for (const std::string& a : arguments) s += (s.empty() ? "" : " ") + a;
  return s;
}

TEST(CommandLine, YieldsTheOptionsOfEachCommandLine) {
  struct Case {
    std::vector<std::string> arguments;
    std::string_view expected;
  };
  const Case cases[] = {
      {{}, ""},
      // The file specification.
      {{"C:"}, "dir=C:\\"},
      {{"c:\\geoworks\\"}, "dir=C:\\GEOWORKS\\"},
      {{"C:\\GEOWORKS\\."}, "dir=C:\\GEOWORKS\\ name=*.*"},
      {{"\\GEOWORKS\\*.000"}, "dir=\\GEOWORKS\\ name=*.000"},
      {{"letter.000"}, "name=LETTER.000"},
      {{"C:LETTER.000"}, "name=C:LETTER.000"},
      {{"ABCDEFGHIJKL"}, "name=ABCDEFGHIJKL"},
      {{"."}, "name=."},
      {{"\x84rger.*"}, "name=\x84RGER.*"},
      // "/" separates directories in a file specification.
      {{"docs/letters/*.000"}, "dir=DOCS\\LETTERS\\ name=*.000"},
      {{"c:/geoworks/"}, "dir=C:\\GEOWORKS\\"},
      // Plain switches, in one argument or several.
      {{"/S", "/P"}, "S P"},
      {{"/SP"}, "S P"},
      {{"/S/P"}, "S P"},
      {{"/s", "/p", "/z", "/k"}, "S P Z K"},
      {{"/S\\QP"}, "S P"},
      {{"/S\\"}, "S"},
      {{"/S\\Q\\QP"}, "S P"},
      {{"/S   "}, "S"},
      {{"*.000", "/S"}, "name=*.000 S"},
      // The token: one separator, four characters; past the end reads NUL.
      {{"/FXABCD"}, "F=ABCD"},
      {{"/F:ABCD/S"}, "S F=ABCD"},
      {{"/f:abcdK"}, "K F=ABCD"},
      {{"/F:AB"}, "F=AB~~"},
      {{"/F"}, "F=~~~~"},
      // Every L toggles the pending language.
      {{"/L"}, "L=en"},
      {{"/L", "/L"}, "L=de"},
      {{"/LSL"}, "S L=de"},
      // Date switches with the German letters.
      {{"/N:1.2.94"}, "N=1994-02-01T00:00:00"},
      {{"/V:1.2.94"}, "V=1994-02-01T23:59:58"},
      {{"/A:1.2.94"}, "A=1994-02-01"},
      {{"/N:01.02.94-14:30"}, "N=1994-02-01T14:30:00"},
      {{"/N:01.02.94_14:30:10"}, "N=1994-02-01T14:30:10"},
      {{"/N:14:30"}, "N=2026-12-22T14:30:00"},
      {{"/N:"}, "N=2026-12-22T00:00:00"},
      {{"/N:HEUTE"}, "N=2026-12-22T00:00:00"},
      {{"/N:TODAY"}, "N=2026-12-22T00:00:00"},
      {{"/N:GEST"}, "N=2026-12-21T00:00:00"},
      {{"/A:YEST"}, "A=2026-12-21"},
      {{"/N:31.2.94"}, "N=1994-02-31T00:00:00"},
      {{"/N:01.02.94-14:30:00/S"}, "S N=1994-02-01T14:30:00"},
      {{"/N:01.02.94-14:5:00"}, "N=1994-02-01T14:05:00"},
      {{"/N:1.2.94S"}, "S N=1994-02-01T00:00:00"},
      {{"/N:HEUTE/S"}, "S N=2026-12-22T00:00:00"},
      {{"/N:HEUTE", "/V:01.02.94"}, "N=2026-12-22T00:00:00 V=1994-02-01T23:59:58"},
      {{"/N:1.1.94/V:2.2.94"}, "N=1994-01-01T00:00:00 V=1994-02-02T23:59:58"},
      {{"/A:1.2.94-10:00:00"}, "A=1994-02-01T10:00:00"},
      // A time with seconds consumes the character after them.
      {{"/N:1.2.94-10:00:00\\S"}, "S N=1994-02-01T10:00:00"},
      {{"/Z", "/N:1.2.94"}, "Z N=1994-02-01T00:00:00"},
      // "--" ends the switches.
      {{"--", "/S"}, "dir=\\ name=S"},
      {{"/S", "--", "x"}, "name=X S"},
      {{"--", "--"}, "name=--"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = Evaluate(c.arguments);
    EXPECT_EQ(outcome.evaluation, Evaluation::kOptions) << Join(c.arguments);
    EXPECT_EQ(Describe(outcome.options), c.expected) << Join(c.arguments);
  }
}

// A name with "*" or "?" is also a pattern for host names, kept whole and
// upper-cased; longer than 12 characters it is that alone. A longer name
// without a wildcard is still refused (below).
TEST(CommandLine, KeepsWildcardNamesForHostNames) {
  struct Case {
    std::string argument;
    std::string pattern;      // the 12-character DOS pattern
    std::string hostPattern;  // FileSpec::hostPattern
  };
  const Case cases[] = {
      {"letter*", "LETTER*", "LETTER*"},        {"docs/*bank*", "*BANK*", "*BANK*"},
      {"*statement.geo", "", "*STATEMENT.GEO"}, {"Schreiben Nummer ??", "", "SCHREIBEN NUMMER ??"},
      {"letter.000", "LETTER.000", ""},         {".", "", ""},
  };
  for (const Case& c : cases) {
    const Outcome outcome = Evaluate({c.argument});
    ASSERT_EQ(outcome.evaluation, Evaluation::kOptions) << c.argument;
    ASSERT_EQ(outcome.options.fileSpecs.size(), 1u) << c.argument;
    const FileSpec& spec = outcome.options.fileSpecs[0];
    EXPECT_TRUE(spec.fileNameGiven) << c.argument;
    EXPECT_EQ(spec.pattern.Trimmed(), c.argument == "." ? "." : c.pattern) << c.argument;
    EXPECT_EQ(spec.hostPattern, c.hostPattern) << c.argument;
    EXPECT_EQ(spec.LongPattern(), c.pattern.empty() && !c.hostPattern.empty()) << c.argument;
  }
}

TEST(CommandLine, RejectsWithTheGermanMessage) {
  struct Case {
    std::vector<std::string> arguments;
    std::string_view message;
  };
  const Case cases[] = {
      {{"ABCDEFGHIJKLM"}, "Filename mehr als 12 Character!"},
      {{"C:\\ABCDEFGHIJKLM"}, "Filename mehr als 12 Character!"},
      {{"docs/ABCDEFGHIJKLM"}, "Filename mehr als 12 Character!"},
      {{"/SS"}, "Der S-Parameter wurde schon eingegeben!"},
      {{"/S", "/S"}, "Der S-Parameter wurde schon eingegeben!"},
      {{"/P/P"}, "Der P-Parameter wurde schon eingegeben!"},
      {{"/Z", "/z"}, "Der Z-Parameter wurde schon eingegeben!"},
      {{"/KK"}, "Der K-Parameter wurde schon eingegeben!"},
      {{"/F:ABCD", "/F:WXYZ"}, "Der F-Parameter wurde schon eingegeben!"},
      {{"/N:1.1.94", "/N:HEUTE"}, "Der N-Parameter wurde schon eingegeben!"},
      {{"/V:1.1.94/V:2.2.94"}, "Der V-Parameter wurde schon eingegeben!"},
      {{"/A:1.1.94", "/A:1.1.94"}, "Der A-Parameter wurde schon eingegeben!"},
      {{"/N:01.01.94", "/A:02.02.94"}, "\"A\" darf nicht mit \"N\" eingegeben werden"},
      {{"/V:01.01.94", "/A:02.02.94"}, "\"A\" darf nicht mit \"V\" eingegeben werden"},
      {{"/N:1.1.94", "/V:1.1.94", "/A:1.1.94"}, "\"A\" darf nicht mit \"N\" eingegeben werden"},
      {{"/A:02.02.94", "/N:01.01.94"}, "\"A\" darf nicht mit \"N\" eingegeben werden"},
      {{"/A:02.02.94", "/V:01.01.94"}, "\"A\" darf nicht mit \"V\" eingegeben werden"},
      // English letters that are no German ones.
      {{"/B"}, "Falsche Parameter eingegeben!"},
      {{"/O:1.1.94"}, "Falsche Parameter eingegeben!"},
      {{"/T"}, "Falsche Parameter eingegeben!"},
      {{"/"}, "Falsche Parameter eingegeben!"},
      {{"//"}, "Falsche Parameter eingegeben!"},
      {{"/S/"}, "Falsche Parameter eingegeben!"},
      {{"/S//P"}, "Falsche Parameter eingegeben!"},
      {{"/S P"}, "Falsche Parameter eingegeben!"},
      {{"/N:XYZ"}, "Falsche Parameter eingegeben!"},
      {{"/N:GESTERNX"}, "Falsche Parameter eingegeben!"},
      {{"/N:1.1.2108"}, "Datum ist falsch!"},
      // No "\" is skipped after a date value.
      {{"/N:1.2.94\\QS"}, "Falsche Parameter eingegeben!"},
      {{"/N"}, "Datum ist falsch! (\":\" fehlt)"},
      {{"/N1.2.94"}, "Datum ist falsch! (\":\" fehlt)"},
      {{"/SV"}, "Datum ist falsch! (\":\" fehlt)"},
      {{"/B:1.1.94"}, "Falsche Parameter eingegeben!"},
      {{"/V:32.1.94"}, "Datum ist falsch!"},
      {{"/N:01.02.94-14:30/S"}, " Zeit ist falsch!"},
      {{"/N:01.02.94-14:5"}, " Zeit ist falsch!"},
      {{"/A:25:00"}, " Zeit ist falsch!"},
      // The value is read before the switch is checked.
      {{"/N:1.1.94", "/N:1.1.00"}, "Der N-Parameter wurde schon eingegeben!"},
      // Two L switches make the run German again.
      {{"/L", "/X", "/L"}, "Falsche Parameter eingegeben!"},
      // The first rejection ends the evaluation.
      {{"/X", "/H"}, "Falsche Parameter eingegeben!"},
      {{"/SS", "A", "B"}, "Der S-Parameter wurde schon eingegeben!"},
  };
  const Messages messages;
  for (const Case& c : cases) {
    const Outcome outcome = Evaluate(c.arguments);
    EXPECT_EQ(outcome.evaluation, Evaluation::kError) << Join(c.arguments);
    EXPECT_EQ(outcome.options.errorMessage.Trimmed(), c.message) << Join(c.arguments);
  }
}

// With an L switch anywhere on the line, before or after the rejection,
// in the same argument or another, the message is English.
TEST(CommandLine, RejectsInTheLanguageOfTheWholeLine) {
  const struct {
    std::vector<std::string> arguments;
    std::string_view message;
  } cases[] = {
      {{"/L", "/X"}, "Bad parameter"},
      {{"/X", "/L"}, "Bad parameter"},
      {{"/X/L"}, "Bad parameter"},
      {{"/L", "--frobnicate"}, "Bad parameter"},
      {{"/B:32.01.26", "/L"}, "Bad date input"},
      {{"/L", "/N:1.1.2108"}, "Bad date input"},
      {{"/SS", "/L"}, "Already have the S switch!"},
      // In an English run the English letters count, the German ones too.
      {{"/L", "/A:1.1.94", "/N:1.1.94"}, "Already have the A switch!"},
      {{"/L", "/A:1.1.94", "/O:2.2.94"}, "Cannot mix the A and O switches!"},
      // After "--" an L is a file name.
      {{"/X", "--", "/L"}, "Falsche Parameter eingegeben!"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = Evaluate(c.arguments);
    EXPECT_EQ(outcome.evaluation, Evaluation::kError) << Join(c.arguments);
    EXPECT_EQ(outcome.options.errorMessage.Trimmed(), c.message) << Join(c.arguments);
  }
}

// The keywords the help shows are accepted whole in either language.
TEST(CommandLine, TakesTheWholeDateKeywords) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"/L", "/B:YESTERDAY"}, {"/V:GESTERN"}, {"/N:GESTERN/S"}}) {
    const Outcome outcome = Evaluate(arguments);
    EXPECT_EQ(outcome.evaluation, Evaluation::kOptions)
        << Join(arguments) << ": " << outcome.options.errorMessage.Trimmed();
  }
}

TEST(CommandLine, UsesTheLettersAndMessagesOfItsLanguage) {
  struct Case {
    std::vector<std::string> arguments;
    Evaluation evaluation;
    std::string_view result;  // options or message
  };
  const Case cases[] = {
      {{"/A:1.2.94", "/B:2.2.94", "/T"},
       Evaluation::kOptions,
       "Z N=1994-02-01T00:00:00 V=1994-02-02T23:59:58"},
      {{"/B:1.2.94", "/O:1.2.94"}, Evaluation::kError, "Cannot mix the B and O switches!"},
      {{"/SS"}, Evaluation::kError, "Already have the S switch!"},
      {{"/A:1.2.94-25:00"}, Evaluation::kError, "Bad time input"},
      {{"/N"}, Evaluation::kError, "Bad parameter"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = Evaluate(c.arguments, {}, Language::kEnglish);
    ASSERT_EQ(outcome.evaluation, c.evaluation) << Join(c.arguments);
    if (c.evaluation == Evaluation::kOptions) {
      EXPECT_EQ(Describe(outcome.options), c.result) << Join(c.arguments);
    } else {
      EXPECT_EQ(outcome.options.errorMessage.Trimmed(), c.result) << Join(c.arguments);
    }
  }
}

// Help stops the evaluation at once; the language is the one of the L
// switches before it.
TEST(CommandLine, ReadsLongOptionsBeforeTheEndOfTheSwitches) {
  struct Case {
    std::vector<std::string> arguments;
    Evaluation evaluation;
    std::string_view options;
  };
  const Case cases[] = {
      {{"--json", "/S", "--summary"}, Evaluation::kOptions, "--json --summary S"},
      {{"--missing-status", "--list-fonts", "--pattern-scan", "--host-paths", "--utf8"},
       Evaluation::kOptions,
       "--missing-status --list-fonts --pattern-scan --host-paths --utf8"},
      {{"--json", "--json"}, Evaluation::kOptions, "--json"},
      {{"--missing-status=any"}, Evaluation::kOptions, "--missing-status=any"},
      {{"--missing-status=ANY"}, Evaluation::kError, ""},
      {{"--missing-status=face"}, Evaluation::kError, ""},
      // Of the two output forms the later one holds.
      {{"--utf8", "--cp437"}, Evaluation::kOptions, "--cp437"},
      {{"--cp437", "/S", "--utf8"}, Evaluation::kOptions, "--utf8 S"},
      {{"/L", "--help"}, Evaluation::kHelp, "L=en"},
      {{"-h", "/S"}, Evaluation::kHelp, ""},
      {{"/S", "--version", "/X"}, Evaluation::kVersion, "S"},
      {{"--JSON"}, Evaluation::kError, ""},
      {{"--jso"}, Evaluation::kError, ""},
      {{"--nonsense", "/S"}, Evaluation::kError, ""},
      // After "--" they are file specifications like any other argument.
      {{"--", "--json"}, Evaluation::kOptions, "name=--JSON"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = Evaluate(c.arguments);
    EXPECT_EQ(outcome.evaluation, c.evaluation) << Join(c.arguments);
    EXPECT_EQ(Describe(outcome.options), c.options) << Join(c.arguments);
    if (c.evaluation == Evaluation::kError) {
      EXPECT_EQ(outcome.options.errorMessage.Trimmed(), "Falsche Parameter eingegeben!")
          << Join(c.arguments);
    }
  }
}

TEST(CommandLine, HelpStopsTheEvaluationAtOnce) {
  struct Case {
    std::vector<std::string> arguments;
    Language pending;
    std::string_view options;
  };
  const Case cases[] = {
      {{"/H"}, Language::kGerman, ""},
      {{"/?"}, Language::kGerman, ""},
      {{"/h"}, Language::kGerman, ""},
      {{"/L", "/H"}, Language::kEnglish, "L=en"},
      {{"/H", "/L"}, Language::kGerman, ""},
      {{"/LH", "/L"}, Language::kEnglish, "L=en"},
      {{"/SHS"}, Language::kGerman, "S"},
      {{"/H", "/X", "A", "B"}, Language::kGerman, ""},
      {{"/HELP"}, Language::kGerman, ""},
      // Without a host entry "home" this is the help switch.
      {{"/home/alice/geos"}, Language::kGerman, ""},
  };
  for (const Case& c : cases) {
    const Outcome outcome = Evaluate(c.arguments);
    EXPECT_EQ(outcome.evaluation, Evaluation::kHelp) << Join(c.arguments);
    EXPECT_TRUE(outcome.options.helpRequested) << Join(c.arguments);
    EXPECT_EQ(outcome.options.pendingLanguage, c.pending) << Join(c.arguments);
    EXPECT_EQ(Describe(outcome.options), c.options) << Join(c.arguments);
  }
}

// An argument that starts with "/" is a host path when its first component
// names an entry of the host root and it does not read as switches.
TEST(CommandLine, TellsHostPathsFromSwitches) {
  struct Case {
    std::set<std::string> root;
    std::vector<std::string> arguments;
    std::string_view expected;
  };
  const Case cases[] = {
      {{"home"}, {"/home/alice/geos"}, "dir=\\HOME\\ALICE\\ name=GEOS"},
      {{"home"}, {"/home/alice/geos/", "/S"}, "dir=\\HOME\\ALICE\\GEOS\\ S"},
      {{"home"}, {"/home"}, "dir=\\ name=HOME"},
      {{"tmp"}, {"/tmp/*.000"}, "dir=\\TMP\\ name=*.000"},
      {{"var"}, {"/var/geos/"}, "dir=\\VAR\\GEOS\\"},
      {{"sp"}, {"/sp/docs"}, "dir=\\SP\\ name=DOCS"},
      // Switches keep their meaning whatever the root holds.
      {{"S"}, {"/S"}, "S"},
      {{"S"}, {"/S/P"}, "S P"},
      {{"s", "sp"}, {"/s", "/p"}, "S P"},
      {{"N:1.2.94"}, {"/N:1.2.94"}, "N=1994-02-01T00:00:00"},
      // After "--" every argument is a file specification.
      {{}, {"--", "/home/alice/geos"}, "dir=\\HOME\\ALICE\\ name=GEOS"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = Evaluate(c.arguments, c.root);
    EXPECT_EQ(outcome.evaluation, Evaluation::kOptions) << Join(c.arguments);
    EXPECT_EQ(Describe(outcome.options), c.expected) << Join(c.arguments);
  }

  // The case of the entry counts: this is the help switch.
  EXPECT_EQ(Evaluate({"/HOME/alice/geos"}, {"home"}).evaluation, Evaluation::kHelp);
  // A help letter that ends the argument is help, whatever the root holds.
  EXPECT_EQ(Evaluate({"/h"}, {"h"}).evaluation, Evaluation::kHelp);
  EXPECT_EQ(Evaluate({"/S/?"}, {"S"}).evaluation, Evaluation::kHelp);
  // A repeated switch stays a repeated switch, even when the root holds it.
  const Outcome twice = Evaluate({"/S", "/S"}, {"S"});
  EXPECT_EQ(twice.evaluation, Evaluation::kError);
  // A second host path is a second file specification.
  const Outcome two = Evaluate({"/home/a", "/home/b"}, {"home"});
  ASSERT_EQ(two.evaluation, Evaluation::kOptions);
  ASSERT_EQ(two.options.fileSpecs.size(), 2u);
  EXPECT_EQ(two.options.fileSpecs[1].directory.Trimmed(), "\\HOME\\");
  EXPECT_EQ(two.options.fileSpecs[1].pattern.Trimmed(), "B");
  // Without the root entry the argument is a switch argument and rejected.
  const Outcome bad = Evaluate({"/var/geos/"});
  EXPECT_EQ(bad.evaluation, Evaluation::kError);
  EXPECT_EQ(bad.options.errorMessage.Trimmed(), "Datum ist falsch! (\":\" fehlt)");
}

// The real platform looks at the host's root directory.
TEST(CommandLine, FindsHostPathsInTheRealRoot) {
  TestPlatform platform;
  EXPECT_TRUE(platform.HostRootHasEntry("tmp"));
  EXPECT_FALSE(platform.HostRootHasEntry("x-velor-no-such-entry"));
  EXPECT_FALSE(platform.HostRootHasEntry(""));
  EXPECT_FALSE(platform.HostRootHasEntry("tmp/x"));

  const Messages messages;
  RunOptions options;
  ASSERT_EQ(
      EvaluateCommandLine({"/tmp/docs/*.000"}, Language::kGerman, messages, platform, options),
      Evaluation::kOptions);
  EXPECT_EQ(options.directory.Trimmed(), "\\TMP\\DOCS\\");
  EXPECT_EQ(options.pattern.Trimmed(), "*.000");

  RunOptions rejected;
  EXPECT_EQ(EvaluateCommandLine({"/x-velor-no-such-entry/x"}, Language::kGerman, messages, platform,
                                rejected),
            Evaluation::kError);
  EXPECT_EQ(rejected.errorMessage.Trimmed(), "Falsche Parameter eingegeben!");
}

// A switch argument counts in its first 128 characters; a file
// specification is taken whole.
TEST(CommandLine, CutsSwitchArgumentsButNoPaths) {
  // "/S" and 63 skipped pairs fill 128 characters; the X behind is cut off.
  std::string longSwitch = "/S";
  for (int i = 0; i < 63; ++i) longSwitch += "\\Q";
  ASSERT_EQ(longSwitch.size(), 128u);
  Outcome outcome = Evaluate({longSwitch + "X"});
  EXPECT_EQ(outcome.evaluation, Evaluation::kOptions);
  EXPECT_EQ(Describe(outcome.options), "S");
  outcome = Evaluate({longSwitch.substr(0, 126) + "X"});
  EXPECT_EQ(outcome.evaluation, Evaluation::kError);

  // A date value at the very end of the 128 characters; a time behind it
  // is cut to "-1", which is then read as a switch.
  std::string longDate = "/S";
  for (int i = 0; i < 58; ++i) longDate += "\\Q";
  longDate += "N:1.2.94";
  ASSERT_EQ(longDate.size(), 126u);
  outcome = Evaluate({longDate});
  EXPECT_EQ(outcome.evaluation, Evaluation::kOptions);
  EXPECT_EQ(Describe(outcome.options), "S N=1994-02-01T00:00:00");
  outcome = Evaluate({longDate + "-1:00:00"});
  EXPECT_EQ(outcome.evaluation, Evaluation::kError);
  EXPECT_EQ(outcome.options.errorMessage.Trimmed(), "Falsche Parameter eingegeben!");

  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "dir/";
  outcome = Evaluate({deep + "letter.000"});
  EXPECT_EQ(outcome.evaluation, Evaluation::kOptions);
  EXPECT_EQ(outcome.options.directory.Length(), 1200u);
  EXPECT_EQ(outcome.options.directory.At(1200), '\\');
  EXPECT_EQ(outcome.options.pattern.Trimmed(), "LETTER.000");

  // Longer than any host path: rejected, not cut into another path.
  std::string tooDeep;
  while (tooDeep.size() <= kPathWidth) tooDeep += "dir/";
  outcome = Evaluate({tooDeep});
  EXPECT_EQ(outcome.evaluation, Evaluation::kError);
  EXPECT_EQ(outcome.options.errorMessage.Trimmed(), "Falsche Parameter eingegeben!");
}

}  // namespace
}  // namespace velor
