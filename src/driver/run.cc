#include "driver/run.h"

#include <new>
#include <set>
#include <tuple>

#include "base/messages.h"
#include "cmdline/date_time.h"
#include "cmdline/options.h"
#include "config/settings.h"
#include "console/help.h"
#include "console/pager.h"
#include "console/record.h"
#include "docscan/document.h"
#include "docscan/document_reader.h"
#include "docscan/document_result.h"
#include "driver/work_tables.h"
#include "fonts/font_catalog.h"
#include "fonts/font_database.h"
#include "fonts/inventory.h"
#include "report/font_listing.h"
#include "report/json_output.h"
#include "report/summary.h"
#include "report/text_report.h"
#include "search/dir_entry.h"
#include "search/selection.h"
#include "search/subdirectories.h"

namespace velor {

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
// The reader of the report has gone (a closed pipe): the status of a
// program ended by SIGPIPE, as the shell shows it for other filters.
constexpr int kExitPipeClosed = 141;
// The walk finished but left out a file or directory that could not be read.
constexpr int kExitIncomplete = 2;
// With --missing-status: some reported document loses a face (a font not
// installed that the default font stands in for); with --missing-status=any:
// some reported document uses a font that is not installed.
constexpr int kExitFontsMissing = 3;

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
  if (console.pipeClosed()) return kExitPipeClosed;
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
std::string ResolveStartDirectory(Platform& platform, const FileSpec& options,
                                  FixedText<12>& pattern) {
  FixedText<2> drive;
  PathText current;
  GetCurrentDirectory(platform, drive, current);

  std::string start;
  if (!options.directoryGiven) {
    start = std::string(drive.Trimmed()) + "\\" + std::string(current.Trimmed());
    if (start.back() != '\\') start += '\\';
  } else if (!options.dosDirectory.empty()) {
    // The directory as the DOS view shows it, however it was typed.
    start = options.dosDirectory;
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

// The host's path of what the DOS path `dosPath` names, for what a run left
// out; the DOS path itself where it leads nowhere.
std::string HostPathOf(Platform& platform, std::string_view dosPath) {
  std::string host;
  if (platform.HostPath(dosPath, host) != kStatusOk) host.assign(dosPath);
  return host;
}

// `directory` (ending in "\") without its final "\"; a root keeps it.
std::string_view WithoutFinalBackslash(std::string_view directory) {
  if (directory.size() > 3 && directory.back() == '\\') directory.remove_suffix(1);
  return directory;
}

// The run itself. `reportLanguage` follows the language the run's texts are
// in, for a report of a run that ends for want of memory.
int RunWithin(Platform& platform, Console& console, const std::vector<std::string>& arguments,
              Language& reportLanguage) {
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
  reportLanguage = language;
  const Messages messages;
  RunOptions options;
  options.pendingLanguage = language;

  // 3. The command line. Every message of the run, from the first one on,
  // is in the language all its L switches give.
  const Evaluation evaluation =
      EvaluateCommandLine(arguments, language, messages, platform, options);
  language = RunLanguage(arguments, language, messages, platform);
  // Where the locale's character set is UTF-8, files and pipes get what
  // --utf8 gives, unless --cp437 asks for the DOS bytes.
  const LongOptions& form = options.longOptions;
  const bool utf8Output = form.utf8 || (!form.cp437 && platform.HostTextIsUtf8());
  platform.SetUtf8Output(utf8Output);
  console.ShowHostPaths(form.hostPaths);
  reportLanguage = options.pendingLanguage;
  switch (evaluation) {
    case Evaluation::kOptions:
      break;
    case Evaluation::kHelp:
      ShowHelp(language, console, false);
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

  // 4. The program's directory holds the settings file and the database,
  // unless it is not the user's (an installed copy): the platform names the
  // places then.
  const std::string programDirectory = ProgramDirectory(platform.ProgramPath());
  const std::string settingsPath =
      platform.SettingsDirectory(programDirectory, "VELOR.INI") + "VELOR.INI";

  // 5. The font database. Without one every font that is not installed
  // shows as unknown: the user learns where it was looked for.
  const std::string dataDirectory = platform.DataDirectory(programDirectory, "VELOR.DAT");
  const int database = LoadFontDatabase(platform, console, dataDirectory, tables.fontDatabase);
  if (console.failed()) return Finish(console, kExitFailure);
  if (database == kStatusNotFound) {
    std::string note(NoFontDatabase(language));
    const std::vector<std::string> places = platform.DataPlaces(programDirectory, "VELOR.DAT");
    for (std::size_t i = 0; i < places.size(); ++i) {
      if (i > 0) note += OrWord(language);
      note += places[i];
    }
    console.WriteFree(Channel::kConsoleDevice, {note});
  } else if (database != kStatusOk) {
    console.WriteFree(Channel::kConsoleDevice,
                      {std::string(FileCannotBeRead(language)) + dataDirectory + "VELOR.DAT"});
  }

  // 6. The GeoWorks directory and the fonts installed there.
  PathText geosPath;
  FontInventory inventory;
  switch (LoadGeosConfiguration(platform, console, settingsPath, language, inventory, geosPath)) {
    case ConfigResult::kLoaded:
      break;
    case ConfigResult::kInputEnded:
      // No installation was named: the run did not do what it was asked.
      return Finish(console, kExitFailure);
    case ConfigResult::kFailed:
      return Finish(console, kExitFailure);
  }
  // The language the command line asks for, for what is said before the walk.
  const Language listLanguage = options.languageSwitchSeen ? options.pendingLanguage : language;
  // Damaged font files are named once, for the installation the run uses.
  WriteFontFileNotes(console, listLanguage, inventory);
  if (console.failed()) return Finish(console, kExitFailure);

  // --list-fonts: the inventory instead of a search.
  if (options.longOptions.listFonts) {
    LineCount listed = 0;
    WriteFontListing(console, listed, options.paging && !options.longOptions.json, listLanguage,
                     geosPath.Trimmed(), inventory, options.longOptions.json);
    return Finish(console, console.failed() ? kExitFailure : kExitOk);
  }

  // 9. - 11. Date bounds, token filter, language (nothing before the walk
  // depends on them).
  FinaliseBounds(options);
  if (!options.tokenGiven) options.tokenFilter.Clear();
  if (options.languageSwitchSeen) language = options.pendingLanguage;

  const LongOptions& longOptions = options.longOptions;
  const DateKeys keys = FormKeys(options);
  const FontCatalog catalog(inventory, tables.fontDatabase);
  DocumentReader reader(platform, catalog);
  TextReport textReport(console, catalog);
  JsonOutput json(console, catalog);
  // Where the console turns code page bytes into UTF-8 (a terminal, or
  // UTF-8 output), JSON's own UTF-8 would be turned twice: there every
  // character beyond ASCII is written as an escape instead.
  json.set_ascii_only(platform.IsTerminal(Channel::kConsole) || utf8Output);
  Summary summary(catalog);
  // The answer for the collection is counted only when an output asks for it.
  const bool countFonts =
      longOptions.summary || longOptions.missingStatus || longOptions.missingStatusAny;
  const ReaderSettings readerSettings{language, options.tokenFilter,
                                      longOptions.json || longOptions.hostPaths,
                                      !longOptions.patternScan};
  const ReportSettings settings{options.paging, options.knownFonts, language,
                                longOptions.hostPaths};
  LineCount counter = 0;
  bool started = false;
  PathText directory;
  DirEntry entry;
  FixedText<12> displayName;
  DocumentResult result;
  std::string notice;
  std::int32_t selected = 0;
  // What the run left out (files and directories that could not be read),
  // and specifications whose start directory was refused.
  int leftOut = 0;
  int refused = 0;
  // Several specifications may reach the same document: it is reported
  // once, known by its directory's identity and its name.
  const std::vector<FileSpec> specs =
      options.fileSpecs.empty() ? std::vector<FileSpec>(1) : options.fileSpecs;
  std::set<std::tuple<std::uint64_t, std::uint64_t, std::string>> reported;
  FixedText<12> firstPattern;
  std::string firstLongPattern;  // the first specification's, when longer than 12

  for (std::size_t specIndex = 0; specIndex < specs.size(); ++specIndex) {
    const FileSpec& spec = specs[specIndex];
    // 7. Start directory and file pattern.
    FixedText<12> pattern;
    const std::string start = ResolveStartDirectory(platform, spec, pattern);
    if (specIndex == 0) {
      firstPattern = pattern;
      if (spec.LongPattern()) firstLongPattern = spec.hostPattern;
    }
    RunOptions specOptions = options;
    // A file named by its host name is that one file, not a pattern for
    // the whole tree.
    specOptions.subdirectories = options.subdirectories && !spec.singleFile;

    // 8. The subdirectory tree.
    tables.dirList.count = 0;
    if (specOptions.subdirectories) {
      CollectSubdirectories(platform, console, options.pendingLanguage, start, tables.dirList);
      console.WriteFree(Channel::kConsoleDevice, {SearchingForFiles(options.pendingLanguage)});
      counter += 2 + tables.dirList.noticeLines;
      leftOut += tables.dirList.Incomplete();
      for (const std::string& path : tables.dirList.unreadablePaths) {
        summary.LeaveOut(HostPathOf(platform, path), LeftOutReason::kUnreadableDirectory);
      }
      summary.CountLeftOut(static_cast<std::uint64_t>(tables.dirList.leftOut) +
                           static_cast<std::uint64_t>(tables.dirList.tooLong));
    }

    // 12. The start directory must be searchable. With one specification
    // the run ends; with several the others are still searched.
    if (CheckDirectory(platform, console, language, start) != 1) {
      if (specs.size() == 1) return Finish(console, kExitFailure);
      ++refused;
      summary.LeaveOut(HostPathOf(platform, WithoutFinalBackslash(start)),
                       LeftOutReason::kBadStartDirectory);
      continue;
    }
    PathText startDirectory(start);

    // 13. The walk: each selected file becomes one document result, handed
    // to the outputs the run asked for.
    if (!started) {
      textReport.Start(settings, counter);
      started = true;
    }
    FileWalk walk(platform, startDirectory, pattern, specOptions, keys, tables.dirList,
                  spec.hostPattern);
    walk.NameUnreadableOn(console, language);
    int walkNotices = 0;
    while (walk.Next(directory, entry, displayName)) {
      counter += walk.noticeLines() - walkNotices;
      walkNotices = walk.noticeLines();
      const std::string_view directoryText = directory.Trimmed();
      if (specs.size() > 1) {
        DirIdentity identity;
        const bool known = platform.DirectoryIdentity(directoryText, identity) == kStatusOk;
        const std::string key =
            known ? std::string(displayName.Trimmed())
                  : std::string(directoryText) + std::string(displayName.Trimmed());
        if (!reported.emplace(identity.device, identity.inode, key).second) continue;
      }
      // The text report follows the reading, so that a long document shows
      // its lines as they are found and a stop at a pause stops the reading.
      DocumentObserver* observer = longOptions.json ? nullptr : &textReport;
      const int header = reader.Read(readerSettings, directoryText, displayName, result, observer);
      if (header != 0) {
        if (header == kHeaderOpenFailed || header == kHeaderReadError) {
          // The file may well be a document: the user is told, so that a
          // report without it is not taken for complete.
          std::string path(directoryText);
          path.append(displayName.Trimmed());
          TextSet set = TextSet::kOwn;
          notice = console.PathNote(FileCannotBeRead(language), path, set);
          // On a shared screen the note is a line of the page.
          if (!EmitNote(console, counter, options.paging, language, notice, set)) {
            return Finish(console, console.failed() ? kExitFailure : kExitOk);
          }
          ++leftOut;
          summary.LeaveOut(
              HostPathOf(platform, std::string(directoryText) + std::string(displayName.Trimmed())),
              LeftOutReason::kUnreadableFile);
        }
        continue;
      }
      ++selected;
      if (result.structureLeftOut) {
        // The document is reported with the fonts of its scan; the note
        // tells that its structure was not read.
        notice.assign(StructureNotReadNote(language));
        notice.append(result.dosPath);
        if (!EmitNote(console, counter, options.paging, language, notice)) {
          return Finish(console, console.failed() ? kExitFailure : kExitOk);
        }
        ++leftOut;
        summary.LeaveOut(HostPathOf(platform, result.dosPath), LeftOutReason::kStructureNotRead);
      }
      if (longOptions.json) {
        if (result.readStatus != kStatusOk) {
          // The run ends at a document that cannot be read to its end; the
          // failure goes to the console device, standard output stays JSON.
          console.WriteFree(Channel::kConsoleDevice, {"  IND was", result.readStatus, " !!!"});
          return Finish(console, kExitFailure);
        }
        summary.Add(result);
        json.WriteDocument(result);
        if (console.failed()) return Finish(console, kExitFailure);
        continue;
      }
      switch (textReport.End(result)) {
        case ReportResult::kDone:
          break;
        case ReportResult::kStopped:
          return Finish(console, console.failed() ? kExitFailure : kExitOk);
        case ReportResult::kAborted:
          return Finish(console, kExitFailure);
      }
      if (countFonts) summary.Add(result);
      if (console.failed()) return Finish(console, kExitFailure);
    }
    counter += walk.noticeLines() - walkNotices;
    leftOut += walk.unreadable();
    for (const std::string& path : walk.unreadablePaths()) {
      summary.LeaveOut(HostPathOf(platform, path), LeftOutReason::kUnreadableDirectory);
    }
    // A name without wildcards that matches nothing is said, as a missing
    // name is by other tools; the run is then incomplete. "." and ".." name
    // directories (at the root, where DOS lists neither, the root itself).
    const std::string_view name = pattern.Trimmed();
    if (walk.nameMatches() == 0 && spec.hostPattern.empty() &&
        name.find_first_of("*?") == std::string_view::npos && name != "." && name != "..") {
      notice.assign(NotFoundNote(language));
      notice.append(start);
      notice.append(name);
      if (!EmitNote(console, counter, options.paging, language, notice)) {
        return Finish(console, console.failed() ? kExitFailure : kExitOk);
      }
      ++leftOut;
      std::string host = HostPathOf(platform, WithoutFinalBackslash(start));
      if (!host.empty() && host.back() != '/' && host.back() != '\\') {
        host += host.find('/') != std::string::npos ? '/' : '\\';
      }
      host += spec.typedName.empty() ? std::string(name) : spec.typedName;
      summary.LeaveOut(std::move(host), LeftOutReason::kNotFound);
    }
  }
  if (!started) return Finish(console, kExitFailure);
  const FixedText<12>& pattern = firstPattern;

  // 14. The not-found line; a stop asked for at its pause ends nothing more.
  if (selected == 0 && !longOptions.json) {
    ++counter;
    if (options.paging) Page(counter, language, console, Channel::kConsole);
    Record line;
    if (counter > 0) {
      line.Skip(1);
    } else {
      line.Char(13);
    }
    if (firstLongPattern.empty()) {
      line.Text(NotFoundLine(pattern, language).Trimmed());
    } else {
      line.Text(LongNotFoundLine(firstLongPattern, language));
    }
    console.Write(Channel::kConsole, line);
  } else if (selected == 0) {
    console.WriteFree(
        Channel::kConsoleDevice,
        {firstLongPattern.empty() ? std::string(NotFoundLine(pattern, language).Trimmed())
                                  : LongNotFoundLine(firstLongPattern, language)});
  }

  // 15. The answer for the whole collection.
  if (counter == kStopRequest) return Finish(console, kExitOk);
  if (longOptions.json) {
    json.WriteSummary(summary);
  } else if (longOptions.summary) {
    if (!summary.WriteText(console, counter, options.paging, language)) {
      return Finish(console, console.failed() ? kExitFailure : kExitOk);
    }
    // A saved report tells what the run left out (the notes went to the
    // console device).
    const std::string leftOutLine = summary.LeftOutLine(language);
    if (!leftOutLine.empty() &&
        !EmitLine(console, Channel::kConsole, counter, options.paging, language, leftOutLine)) {
      return Finish(console, console.failed() ? kExitFailure : kExitOk);
    }
  }
  // A run that left something out says so first: its verdict on missing
  // fonts would not be complete either.
  const bool fontsMissing = (longOptions.missingStatusAny && summary.documentsMissingFonts() > 0) ||
                            (longOptions.missingStatus && summary.documentsLosingFace() > 0);
  const int status = refused > 0    ? kExitFailure
                     : leftOut > 0  ? kExitIncomplete
                     : fontsMissing ? kExitFontsMissing
                                    : kExitOk;
  return Finish(console, status);
}

}  // namespace

int Run(Platform& platform, const std::vector<std::string>& arguments) {
  Console console(platform);
  Language language = DefaultLanguage();
  try {
    return RunWithin(platform, console, arguments, language);
  } catch (const std::bad_alloc&) {
    // The standard library reports a failed allocation by throwing; the
    // run's own objects are gone by now, and with them their memory. What
    // was written is flushed, then the report says why the run ended.
  }
  try {
    console.Finish();
  } catch (const std::bad_alloc&) {
  }
  platform.WriteStandardError("\r\n");
  platform.WriteStandardError(OutOfMemoryReport(language));
  platform.WriteStandardError("\r\n");
  return console.pipeClosed() ? kExitPipeClosed : kExitFailure;
}

}  // namespace velor
