#include "driver/run.h"

#include "cmdline/date_time.h"
#include "cmdline/options.h"
#include "common/messages.h"
#include "common/work_tables.h"
#include "config/settings.h"
#include "console/help.h"
#include "console/pager.h"
#include "console/record.h"
#include "docscan/document.h"
#include "docscan/font_database.h"
#include "docscan/report.h"
#include "search/dir_entry.h"
#include "search/selection.h"
#include "search/subdirectories.h"

namespace velor {

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;

void ShowHelp(Language language, Console& console, bool errorFlag) {
  if (language == Language::kEnglish) {
    ShowHelpEnglish(kProgramVersion, language, console, errorFlag);
  } else {
    ShowHelpGerman(kProgramVersion, language, console, errorFlag);
  }
}

// The exit status of a run that otherwise ends with `status`: a failed
// console write or settings file always makes it 1.
int Finish(Console& console, int status) {
  console.Finish();
  return console.failed() ? kExitFailure : status;
}

// Everything up to and including the last "\" of the program's path; the
// current directory when the path holds none.
std::string ProgramDirectory(const std::string& programPath) {
  const std::size_t slash = programPath.rfind('\\');
  return slash == std::string::npos ? std::string() : programPath.substr(0, slash + 1);
}

// Completes the start directory and the pattern with the current drive and
// directory, and takes a pattern that names a subdirectory as that
// directory. The result always ends in "\".
std::string ResolveStartDirectory(Platform& platform, const RunOptions& options,
                                  FixedText<12>& pattern) {
  FixedText<2> drive;
  PathText current;
  GetCurrentDirectory(platform, drive, current);

  std::string start;
  if (!options.directoryGiven) {
    start = std::string(drive.Trimmed()) + "\\" + std::string(current.Trimmed());
    if (start.back() != '\\') start += '\\';
  } else {
    start = std::string(options.directory.Trimmed());
  }
  pattern = options.fileNameGiven ? options.pattern : FixedText<12>("*.*");

  if (start.size() < 2 || start[1] != ':') {
    if (!start.empty() && start[0] == '\\') {
      start = std::string(drive.Trimmed()) + start;
    } else {
      std::string prefix = std::string(drive.Trimmed()) + "\\" + std::string(current.Trimmed());
      if (prefix.back() != '\\') prefix += '\\';
      start = prefix + start;
    }
  }

  // The pattern may be the name of a subdirectory of the start directory.
  const std::string searchSpec = start + "*.*";
  bool first = true;
  bool atEnd = false;
  DirEntry entry;
  bool found = false;
  for (;;) {
    FindDirEntry(platform, searchSpec, first, atEnd, entry);
    if (atEnd) break;
    if (!found && entry.isDirectory == 1 && entry.name.Full() == pattern.Full()) {
      found = true;
      start += std::string(entry.name.Trimmed()) + "\\";
      pattern.Set("*.*");
    }
  }
  return start;
}

}  // namespace

int Run(Platform& platform, const std::vector<std::string>& arguments) {
  Console console(platform);

  // 1. The work tables.
  WorkTables tables(platform);
  int failureCode = 0;
  int allocStatus = 0;
  if (!tables.Obtain(failureCode, allocStatus)) {
    console.WriteFree(Channel::kConsoleDevice, {"#", failureCode, " Not enough available memory ",
                                                "for data. STATUS =", allocStatus});
    return Finish(console, kExitFailure);
  }

  // 2. Language and message tables.
  Language language = DefaultLanguage();
  const Messages messages;
  RunOptions options;
  options.pendingLanguage = language;

  // 3. The command line.
  switch (EvaluateCommandLine(arguments, language, messages, platform, options)) {
    case Evaluation::kOptions:
      break;
    case Evaluation::kHelp:
      ShowHelp(options.pendingLanguage, console, false);
      return Finish(console, kExitOk);
    case Evaluation::kVersion:
      console.WriteFree(Channel::kConsole, {"velor 1.00"});
      return Finish(console, kExitOk);
    case Evaluation::kError: {
      console.Write(Channel::kConsole, Record());
      console.Write(Channel::kConsole, Record().Skip(1).Text(SyntaxErrorHeading(language)));
      console.WriteFree(Channel::kConsole, {options.errorMessage.Trimmed()});
      ShowHelp(language, console, true);
      return Finish(console, kExitFailure);
    }
  }

  // 4. The program's directory holds the settings file and the database.
  const std::string programDirectory = ProgramDirectory(platform.ProgramPath());
  const std::string settingsPath = programDirectory + "VELOR.INI";

  // 5. The font database.
  LoadFontDatabase(platform, console, programDirectory, tables.fontDatabase);
  if (console.failed()) return Finish(console, kExitFailure);

  // 6. The GeoWorks directory and the installed fonts.
  PathText geosPath;
  switch (LoadGeosConfiguration(platform, console, settingsPath, language, tables.fontBuffer,
                                geosPath)) {
    case ConfigResult::kLoaded:
      break;
    case ConfigResult::kInputEnded:
      return Finish(console, kExitOk);
    case ConfigResult::kFailed:
      return Finish(console, kExitFailure);
  }
  if (console.failed()) return Finish(console, kExitFailure);

  // 7. Start directory and file pattern.
  FixedText<12> pattern;
  const std::string start = ResolveStartDirectory(platform, options, pattern);

  // 8. The subdirectory tree.
  LineCount counter = 0;
  tables.dirList.count = 0;
  if (options.subdirectories) {
    CollectSubdirectories(platform, console, options.pendingLanguage, start, tables.dirList);
    console.WriteFree(Channel::kConsoleDevice, {SearchingForFiles(options.pendingLanguage)});
    counter += 2 + tables.dirList.noticeLines;
  }

  // 9. - 11. Date bounds, token filter, language.
  FinaliseBounds(options);
  if (!options.tokenGiven) options.tokenFilter.Clear();
  if (options.languageSwitchSeen) language = options.pendingLanguage;

  // 12. The start directory must be searchable.
  if (CheckDirectory(platform, console, language, start) != 1) {
    return Finish(console, kExitFailure);
  }
  PathText startDirectory(start);

  // 13. The walk.
  const DateKeys keys = FormKeys(options);
  FontReporter reporter(platform, console, tables.fontBuffer, tables.fontDatabase);
  const ReportSettings settings{options.paging, options.knownFonts, language};
  FileWalk walk(platform, startDirectory, pattern, options, keys, tables.dirList);
  PathText directory;
  DirEntry entry;
  FixedText<12> displayName;
  FixedText<80> documentLine;
  std::string pathLine;
  std::string notice;
  std::int32_t selected = 0;
  while (walk.Next(directory, entry, displayName)) {
    ++selected;
    int kind = 0;
    const std::string_view directoryText = directory.Trimmed();
    const int header = ReadDocumentHeader(platform, language, options.tokenFilter, directoryText,
                                          displayName, documentLine, kind);
    if (header != 0) {
      --selected;
      if (header == kHeaderOpenFailed || header == kHeaderReadError) {
        // The file may well be a document: the user is told, so that a
        // report without it is not taken for complete.
        notice.assign(FileCannotBeRead(language));
        notice.append(directoryText);
        notice.append(displayName.Trimmed());
        console.WriteFree(Channel::kConsoleDevice, {notice});
        ++counter;
      }
      continue;
    }
    pathLine.assign(directoryText);
    pathLine.append(displayName.Full());
    if (!EmitLine(console, Channel::kConsole, counter, options.paging, language, "") ||
        !EmitLine(console, Channel::kConsole, counter, options.paging, language, pathLine) ||
        !EmitLine(console, Channel::kConsole, counter, options.paging, language,
                  documentLine.Trimmed())) {
      return Finish(console, kExitOk);
    }
    switch (reporter.Report(settings, counter, directoryText, displayName, kind)) {
      case ReportResult::kDone:
        break;
      case ReportResult::kStopped:
        return Finish(console, kExitOk);
      case ReportResult::kAborted:
        return Finish(console, kExitFailure);
    }
    if (console.failed()) return Finish(console, kExitFailure);
  }

  // 14. The not-found line; a stop asked for at its pause ends nothing more.
  if (selected == 0) {
    ++counter;
    if (options.paging) Page(counter, language, console, Channel::kConsole);
    Record line;
    if (counter > 0) {
      line.Skip(1);
    } else {
      line.Char(13);
    }
    line.Text(NotFoundLine(pattern, language).Trimmed());
    console.Write(Channel::kConsole, line);
  }
  return Finish(console, kExitOk);
}

}  // namespace velor
