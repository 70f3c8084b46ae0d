#include "driver/run.h"

#include <memory>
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
#include "containers/container_platform.h"
#include "docscan/document.h"
#include "docscan/document_reader.h"
#include "docscan/document_result.h"
#include "driver/spec_walk.h"
#include "driver/work_tables.h"
#include "fonts/font_catalog.h"
#include "fonts/font_database.h"
#include "fonts/inventory.h"
#include "report/font_copies.h"
#include "report/font_listing.h"
#include "report/font_repair.h"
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

// Obtains the work tables; false, having said which failed, when one
// cannot be had.
bool ObtainTables(Console& console, WorkTables& tables) {
  int failureCode = 0;
  int allocStatus = 0;
  if (tables.Obtain(failureCode, allocStatus)) return true;
  console.WriteFree(Channel::kConsoleDevice, {"#", failureCode, " Not enough available memory ",
                                              "for data. STATUS =", allocStatus});
  return false;
}

// Where the locale's character set is UTF-8, files and pipes get what
// --utf8 gives, unless --cp437 asks for the DOS bytes; notes name host
// paths with --host-paths. True when the output is UTF-8.
bool ChooseOutputForm(Platform& platform, Console& console, const LongOptions& form) {
  const bool utf8Output = form.utf8 || (!form.cp437 && platform.HostTextIsUtf8());
  platform.SetUtf8Output(utf8Output);
  console.ShowHostPaths(form.hostPaths);
  return utf8Output;
}

// Answers a command line that asks for no run (help, the version) or was
// refused: the exit status; -1 when the run goes on.
int AnswerRequest(Evaluation evaluation, const RunOptions& options, Language language,
                  Console& console) {
  switch (evaluation) {
    case Evaluation::kOptions:
      return -1;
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

  return -1;
}

// Loads the font database. Without one every font that is not installed
// shows as unknown: the user learns where it was looked for. False when
// the console failed.
bool LoadDatabase(Platform& platform, Console& console, Language language,
                  const std::string& programDirectory, WorkTables& tables) {
  const std::string dataDirectory = platform.DataDirectory(programDirectory, "VELOR.DAT");
  const int database = LoadFontDatabase(platform, console, dataDirectory, tables.fontDatabase);
  if (console.failed()) return false;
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

  return !console.failed();
}

// Reads the GeoWorks directory from the settings file (asking for it when
// it leads to no installation) and the fonts installed there; damaged font
// files are named once, in `listLanguage`, the language the command line
// asks for. False when no installation was named or the run failed.
bool LoadInstallation(Platform& platform, Console& console, const std::string& settingsPath,
                      Language language, Language listLanguage, FontInventory& inventory,
                      PathText& geosPath) {
  switch (LoadGeosConfiguration(platform, console, settingsPath, language, inventory, geosPath)) {
    case ConfigResult::kLoaded:
      break;
    case ConfigResult::kInputEnded:
      // No installation was named: the run did not do what it was asked.
      return false;
    case ConfigResult::kFailed:
      return false;
  }
  // Damaged font files are named once, for the installation the run uses.
  WriteFontFileNotes(console, listLanguage, inventory);
  if (console.failed()) return false;
  return true;
}

// Reads the whole file `path` (the user's font map) into `text`.
int ReadWholeFile(Platform& platform, const std::string& path, std::string& text) {
  int handle = -1;
  int status = platform.OpenFile(path, OpenStatus::kOld, Access::kRead, handle);
  if (status != kStatusOk) return status;
  text.clear();
  char buffer[4096];
  for (;;) {
    std::size_t got = 0;
    status = platform.ReadFile(handle, buffer, sizeof buffer, got);
    if (status != kStatusOk || got == 0) break;
    text.append(buffer, got);
  }
  const int closed = platform.CloseFile(handle);
  return status != kStatusOk ? status : closed;
}

// Checks the options of the copies, reads the user's font map and, with
// --replace-fonts, makes the writer of the copies. False, having said why,
// when the run cannot go on: nothing has been written.
bool PrepareCopies(Platform& platform, Console& console, const LongOptions& longOptions,
                   Language language, const FontInventory& inventory,
                   const FontDatabaseTable& database, FontReplacements& replacements,
                   std::unique_ptr<FontCopies>& copies) {
  if (longOptions.replaceFonts.empty()) {
    const char* alone = longOptions.dryRun             ? "--dry-run"
                        : longOptions.replaceFontsAll  ? "--replace-fonts-all"
                        : !longOptions.fontMap.empty() ? "--font-map"
                                                       : nullptr;
    if (alone == nullptr) return true;
    console.WriteFree(Channel::kConsoleDevice,
                      {std::string(alone) + std::string(RepairOptionAlone(language))});
    return false;
  }
  if (!longOptions.fontMap.empty()) {
    std::string text;
    if (ReadWholeFile(platform, longOptions.fontMap, text) != kStatusOk) {
      console.WriteFree(Channel::kConsoleDevice,
                        {std::string(FontMapCannotBeRead(language)) + longOptions.fontMap});
      return false;
    }
    std::string error;
    if (!ParseFontMap(text, inventory, database, language, replacements, error)) {
      console.WriteFree(Channel::kConsoleDevice, {error});
      return false;
    }
  }
  copies =
      std::make_unique<FontCopies>(platform, replacements,
                                   CopySettings{platform.ExpandHome(longOptions.replaceFonts),
                                                longOptions.replaceFontsAll, longOptions.dryRun});
  return true;
}

// The date bounds, the token filter and the language of the walk, which
// nothing before it depends on; the keys the walk compares dates with.
DateKeys FinishOptions(RunOptions& options, Language& language) {
  FinaliseBounds(options);
  if (!options.tokenGiven) options.tokenFilter.Clear();
  if (options.languageSwitchSeen) language = options.pendingLanguage;
  return FormKeys(options);
}

// The end of a walked run: the not-found line when nothing was reported,
// the answer for the whole collection, and the exit status.
int Conclude(Console& console, const RunOptions& options, Language language, SpecWalk& walk,
             JsonOutput& json, Summary& summary) {
  const LongOptions& longOptions = options.longOptions;
  LineCount& counter = walk.counter();
  const FixedText<12>& pattern = walk.firstPattern();
  const std::string& firstLongPattern = walk.firstLongPattern();
  const std::int32_t selected = walk.selected();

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
  // What the copies changed, at the end of the text report.
  if (!longOptions.json && !longOptions.replaceFonts.empty() && summary.repairAsked() &&
      !EmitLine(console, Channel::kConsole, counter, options.paging, language,
                summary.RepairLine(language))) {
    return Finish(console, console.failed() ? kExitFailure : kExitOk);
  }
  // A run that left something out says so first: its verdict on missing
  // fonts would not be complete either.
  const bool fontsMissing = (longOptions.missingStatusAny && summary.documentsMissingFonts() > 0) ||
                            (longOptions.missingStatus && summary.documentsLosingFace() > 0);
  const int status = walk.refused() > 0   ? kExitFailure
                     : walk.leftOut() > 0 ? kExitIncomplete
                     : fontsMissing       ? kExitFontsMissing
                                          : kExitOk;
  return Finish(console, status);
}

// The run itself. `reportLanguage` follows the language the run's texts are
// in, for a report of a run that ends for want of memory.
int RunWithin(ContainerPlatform& platform, Console& console,
              const std::vector<std::string>& arguments, Language& reportLanguage) {
  // 1. The work tables.
  WorkTables tables(platform);
  if (!ObtainTables(console, tables)) return Finish(console, kExitFailure);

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
  const bool utf8Output = ChooseOutputForm(platform, console, options.longOptions);
  reportLanguage = options.pendingLanguage;
  if (const int ended = AnswerRequest(evaluation, options, language, console); ended >= 0) {
    return ended;
  }
  // With --archives the containers the walk meets are entered too.
  platform.SetEnterAll(options.longOptions.archives);

  // 4. The program's directory holds the settings file and the database,
  // unless it is not the user's (an installed copy): the platform names the
  // places then.
  const std::string programDirectory = ProgramDirectory(platform.ProgramPath());
  const std::string settingsPath =
      platform.SettingsDirectory(programDirectory, "VELOR.INI") + "VELOR.INI";

  // 5. The font database. Without one every font that is not installed
  // shows as unknown: the user learns where it was looked for.
  if (!LoadDatabase(platform, console, language, programDirectory, tables)) {
    return Finish(console, kExitFailure);
  }

  // 6. The GeoWorks directory and the fonts installed there.
  PathText geosPath;
  FontInventory inventory;
  const Language listLanguage = options.languageSwitchSeen ? options.pendingLanguage : language;
  if (!LoadInstallation(platform, console, settingsPath, language, listLanguage, inventory,
                        geosPath)) {
    return Finish(console, kExitFailure);
  }

  // --list-fonts: the inventory instead of a search.
  if (options.longOptions.listFonts) {
    LineCount listed = 0;
    WriteFontListing(console, listed, options.paging && !options.longOptions.json, listLanguage,
                     geosPath.Trimmed(), inventory, options.longOptions.json);
    return Finish(console, console.failed() ? kExitFailure : kExitOk);
  }

  // 9. - 11. Date bounds, token filter, language (nothing before the walk
  // depends on them).
  const DateKeys keys = FinishOptions(options, language);
  const FontCatalog catalog(inventory, tables.fontDatabase);
  DocumentReader reader(platform, catalog);
  TextReport textReport(console, catalog);
  JsonOutput json(console, catalog);
  // Where the console turns code page bytes into UTF-8 (a terminal, or
  // UTF-8 output), JSON's own UTF-8 would be turned twice: there every
  // character beyond ASCII is written as an escape instead.
  json.set_ascii_only(platform.IsTerminal(Channel::kConsole) || utf8Output);
  Summary summary(catalog);
  FontReplacements replacements(catalog);
  std::unique_ptr<FontCopies> copies;
  if (!PrepareCopies(platform, console, options.longOptions, language, inventory,
                     tables.fontDatabase, replacements, copies)) {
    return Finish(console, kExitFailure);
  }

  // 7. - 13. For each file specification: the start directory and pattern,
  // the subdirectory tree, the check of the start directory and the walk,
  // each selected document handed to the outputs.
  SpecWalk walk(platform, console, options, language, tables, keys,
                RunOutputs{reader, textReport, json, summary, copies.get()});
  switch (walk.WalkAll()) {
    case WalkEnd::kWalked:
      return Conclude(console, options, language, walk, json, summary);
    case WalkEnd::kStopped:
      return Finish(console, console.failed() ? kExitFailure : kExitOk);
    case WalkEnd::kFailed:
      break;
  }
  return Finish(console, kExitFailure);
}

}  // namespace

int Run(Platform& hostPlatform, const std::vector<std::string>& arguments) {
  // Disk images and archives are directories of the DOS view.
  ContainerPlatform platform(hostPlatform);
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
