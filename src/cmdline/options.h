// RunOptions is the evaluated command line: what to search (one or more
// file specifications, each a directory and a file-name pattern), the
// switches, the date filter bounds, the token filter and the pending
// language. EvaluateCommandLine fills it, or reports a help request or a
// rejected command line with its message.
#ifndef VELOR_CMDLINE_OPTIONS_H_
#define VELOR_CMDLINE_OPTIONS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/fixed_text.h"
#include "base/language.h"
#include "base/messages.h"
#include "platform/platform.h"

namespace velor {

// One bound of the date filter: a packed DOS date and a packed DOS time
// (-1 = no time: the whole day).
struct DateBound {
  bool set = false;
  std::uint16_t date = 0;
  std::int32_t time = 0;
};

// The long options ("--json", ...): capabilities beyond the DOS switches.
// They may be combined with every switch and with each other.
struct LongOptions {
  bool json = false;           // --json: JSON Lines instead of the text report
  bool summary = false;        // --summary: the table of fonts not installed
  bool missingStatus = false;  // --missing-status: exit status 3 when a face is lost
  bool listFonts = false;      // --list-fonts: print the installed-font inventory
  bool patternScan = false;    // --pattern-scan: the byte-pattern scan alone
  bool hostPaths = false;      // --host-paths: path lines show host paths
  bool utf8 = false;           // --utf8: UTF-8 and LF also for files and pipes
  // --missing-status=any: exit status 3 when any font used is not installed
  bool missingStatusAny = false;
  // --cp437: code page 437 and CR LF for files and pipes whatever the
  // locale. Of --utf8 and --cp437 the later one holds.
  bool cp437 = false;
  // --replace-fonts DIR: copies of the documents with their missing fonts
  // replaced are written below DIR (a host path, as given); empty: none.
  std::string replaceFonts;
  bool replaceFontsAll = false;  // --replace-fonts-all: copy every document
  std::string fontMap;           // --font-map FILE: the user's table (a host path)
  bool dryRun = false;           // --dry-run: say what would be copied, write nothing
  // --archives: disk images and archives found in the walk are entered
  bool archives = false;
};

// One file specification of the command line.
struct FileSpec {
  bool directoryGiven = false;
  bool fileNameGiven = false;
  PathText directory;     // as given, upper case; always ends in "\" when given
  FixedText<12> pattern;  // upper case, may hold "*" and "?"; blank for a long pattern
  // The file name as typed, upper case and whole, when it holds "*" or "?":
  // a long-named file whose host name it matches as a shell would is
  // selected too. Longer than 12 characters, it selects by host names
  // alone (an 8.3 name's host name is its DOS name).
  std::string hostPattern;
  bool LongPattern() const { return hostPattern.size() > 12; }
  // The directory in the DOS view's form ("C:\DOCS\MYOLDP~1\"), ending in
  // "\"; empty when the argument gave none or it leads nowhere.
  std::string dosDirectory;
  // The argument named one file by its host name: only that file is
  // selected, also with the subdirectory switch.
  bool singleFile = false;
  // The last component of the argument as typed (host spelling), for
  // naming what the argument names when nothing is there.
  std::string typedName;
};

struct RunOptions {
  // The fields up to `pattern` describe the first file specification; every
  // specification, the first included, is in `fileSpecs` in the order given.
  bool fileSpecSeen = false;
  bool directoryGiven = false;
  bool fileNameGiven = false;
  PathText directory;     // always ends in "\" when given
  FixedText<12> pattern;  // upper case, may hold "*" and "?"
  std::vector<FileSpec> fileSpecs;
  bool subdirectories = false;
  bool paging = false;
  bool allDates = false;
  bool knownFonts = false;
  bool tokenGiven = false;
  FixedText<4> tokenFilter;
  bool languageSwitchSeen = false;
  Language pendingLanguage = DefaultLanguage();
  DateBound after;
  DateBound before;
  DateBound on;
  bool helpRequested = false;
  LongOptions longOptions;
  MessageText errorMessage;
};

enum class Evaluation { kOptions, kHelp, kVersion, kError };

// Evaluates `arguments` (without the program path) into `options`, which
// the caller has initialised with pendingLanguage equal to `language`.
// Messages are those of `language`; L switches toggle only pendingLanguage.
// The switch letters are those of `language`, except when the L switches
// make English the language of the run: then the English letters (A after,
// B before, O on, T all dates) are read, and the German N, V and Z keep
// their meaning. Any number of file specifications may be given. Arguments
// are taken as UTF-8 when the platform says host text is UTF-8, and
// converted to code page 437 when they can be; a file specification whose
// last component is exactly the host name of an entry that its DOS-style
// reading would not name (a long name, blanks, several dots, ...) names that
// entry: a directory is the start directory, a file the one file selected. kHelp: an H or ? switch
// was reached and nothing after it was looked at. kError: options.errorMessage holds the
// 40-character message of the first rejection. An argument starting with "/" is a switch argument
// unless it is a host path (it does not read as switches, and its first
// component names an entry of the host's root); "--" ends the switches.
// Before it, "--help" and "-h" are help requests, "--version" is kVersion,
// the long options set options.longOptions, and any other argument that
// starts with "--" is rejected as a bad parameter. The
// platform supplies the date for today and yesterday values and tells which
// entries the host's root holds.
// The language of the whole run: `language` toggled by every L switch of
// the command line (before "--"), those after a help request or a rejected
// switch included, so that the first message is already in it.
Language RunLanguage(const std::vector<std::string>& arguments, Language language,
                     const Messages& messages, Platform& platform);

Evaluation EvaluateCommandLine(const std::vector<std::string>& arguments, Language language,
                               const Messages& messages, Platform& platform, RunOptions& options);

}  // namespace velor

#endif  // VELOR_CMDLINE_OPTIONS_H_
