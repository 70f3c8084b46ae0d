#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>

#include "base/char_sets.h"
#include "cmdline/date_time.h"
#include "cmdline/options.h"

namespace velor {

namespace {

// A switch argument is looked at in its first 128 characters.
constexpr std::size_t kSwitchArgumentWidth = 128;
// A file name part holds at most 12 characters.
constexpr std::size_t kNameWidth = 12;

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The argument's length as a text: the position of its last non-blank.
std::size_t TextLength(std::string_view text) { return TrimRight(text).size(); }

enum class SwitchOutcome { kFinished, kHelp, kRejected };

// The letters of the switches whose letter depends on the language: the
// letter named in messages, and one more letter that means the same.
struct SwitchLetters {
  char after, afterToo;
  char before, beforeToo;
  char on;
  char allDates, allDatesToo;
  char token;
  char knownFonts;

  // The letters of `language` alone.
  static SwitchLetters Of(Language language, const Messages& messages) {
    const char after = messages.Letter(SwitchKind::kAfter, language);
    const char before = messages.Letter(SwitchKind::kBefore, language);
    const char allDates = messages.Letter(SwitchKind::kAllDates, language);
    return {after,
            after,
            before,
            before,
            messages.Letter(SwitchKind::kOn, language),
            allDates,
            allDates,
            messages.Letter(SwitchKind::kToken, language),
            messages.Letter(SwitchKind::kKnownFonts, language)};
  }
  // The letters of an English run: the English ones, and the German after,
  // before and all-dates letters as well (the German on letter is the
  // English after letter).
  static SwitchLetters English(const Messages& messages) {
    SwitchLetters letters = Of(Language::kEnglish, messages);
    letters.afterToo = messages.Letter(SwitchKind::kAfter, Language::kGerman);
    letters.beforeToo = messages.Letter(SwitchKind::kBefore, Language::kGerman);
    letters.allDatesToo = messages.Letter(SwitchKind::kAllDates, Language::kGerman);
    return letters;
  }
};

// Moves past a switch that takes `step` positions, then past every "\" with
// the character after it. False when that leaves the argument.
bool Advance(const SwitchText& text, std::size_t step, std::size_t& pos) {
  const std::size_t m = text.length();
  if (pos + step > m) return false;
  pos += step;
  while (text.At(pos) == '\\') {
    if (pos + 2 > m) return false;
    pos += 2;
  }
  return true;
}

// Sets a plain switch flag, or rejects it as repeated.
bool SetOnce(bool& flag, char letter, Language language, const Messages& messages,
             RunOptions& options) {
  if (flag) {
    options.errorMessage = messages.WithLetter(ParseMessage::kSwitchTwice, language, letter);
    return false;
  }
  flag = true;
  return true;
}

// The date switch whose letter stands at `pos`: its value, then the checks
// against the switches already given. On success `pos` is the last position
// the value consumed.
bool ReadDateSwitch(const SwitchText& text, SwitchKind kind, Language language,
                    const Messages& messages, const SwitchLetters& letters, Platform& platform,
                    RunOptions& options, std::size_t& pos) {
  if (text.At(pos + 1) != ':') {
    options.errorMessage = messages.Get(ParseMessage::kDateColonMissing, language);
    return false;
  }
  const std::int32_t defaultTime = kind == SwitchKind::kAfter    ? kAfterDefaultTime
                                   : kind == SwitchKind::kBefore ? kBeforeDefaultTime
                                                                 : kOnDefaultTime;
  DateValue value;
  switch (ParseDateSwitchValue(text, pos, defaultTime, platform, value)) {
    case DateValueStatus::kOk:
      break;
    case DateValueStatus::kDateError:
      options.errorMessage = messages.Get(ParseMessage::kBadDate, language);
      return false;
    case DateValueStatus::kTimeError:
      options.errorMessage = messages.BadTime(language);
      return false;
  }

  const char afterLetter = letters.after;
  const char beforeLetter = letters.before;
  const auto reject = [&](ParseMessage row, char letter) {
    options.errorMessage = messages.WithLetter(row, language, letter);
    return false;
  };
  DateBound* bound = nullptr;
  switch (kind) {
    case SwitchKind::kAfter:
      if (options.after.set) return reject(ParseMessage::kSwitchTwice, afterLetter);
      if (options.on.set) return reject(ParseMessage::kCannotMix, afterLetter);
      bound = &options.after;
      break;
    case SwitchKind::kBefore:
      if (options.before.set) return reject(ParseMessage::kSwitchTwice, beforeLetter);
      if (options.on.set) return reject(ParseMessage::kCannotMix, beforeLetter);
      bound = &options.before;
      break;
    default:
      if (options.on.set) {
        return reject(ParseMessage::kSwitchTwice, letters.on);
      }
      if (options.after.set) return reject(ParseMessage::kCannotMix, afterLetter);
      if (options.before.set) return reject(ParseMessage::kCannotMix, beforeLetter);
      bound = &options.on;
      break;
  }
  bound->set = true;
  bound->date = value.date;
  bound->time = value.time;
  pos = value.lastConsumed;
  return true;
}

// Reads the switches of one switch argument into `options`. `stop` is the
// position of the help letter (kHelp) or of the character rejected.
SwitchOutcome ReadSwitches(const SwitchText& text, Language language, const Messages& messages,
                           const SwitchLetters& letters, Platform& platform, RunOptions& options,
                           std::size_t& stop) {
  const std::size_t m = text.length();
  const char tokenLetter = letters.token;
  const char knownFontsLetter = letters.knownFonts;
  const auto isAfter = [&](char c) { return c == letters.after || c == letters.afterToo; };
  const auto isBefore = [&](char c) { return c == letters.before || c == letters.beforeToo; };
  const auto isAllDates = [&](char c) { return c == letters.allDates || c == letters.allDatesToo; };

  std::size_t pos = 1;
  for (;;) {
    if (text.At(pos) == '/') ++pos;
    stop = pos;
    const char letter = text.At(pos);
    std::size_t step = 1;
    if (letter == 'H' || letter == '?') {
      options.helpRequested = true;
      return SwitchOutcome::kHelp;
    } else if (letter == 'S') {
      if (!SetOnce(options.subdirectories, 'S', language, messages, options)) {
        return SwitchOutcome::kRejected;
      }
    } else if (letter == 'P') {
      if (!SetOnce(options.paging, 'P', language, messages, options)) {
        return SwitchOutcome::kRejected;
      }
    } else if (isAllDates(letter)) {
      if (!SetOnce(options.allDates, letter, language, messages, options)) {
        return SwitchOutcome::kRejected;
      }
    } else if (letter == 'L') {
      options.languageSwitchSeen = true;
      options.pendingLanguage = Toggled(options.pendingLanguage);
    } else if (isAfter(letter) || isBefore(letter) || letter == letters.on) {
      const SwitchKind kind = isAfter(letter)    ? SwitchKind::kAfter
                              : isBefore(letter) ? SwitchKind::kBefore
                                                 : SwitchKind::kOn;
      if (!ReadDateSwitch(text, kind, language, messages, letters, platform, options, pos)) {
        return SwitchOutcome::kRejected;
      }
      // Scanning goes on right after the value, without skipping "\".
      if (pos + 1 > m) return SwitchOutcome::kFinished;
      ++pos;
      continue;
    } else if (letter == tokenLetter) {
      if (!SetOnce(options.tokenGiven, letter, language, messages, options)) {
        return SwitchOutcome::kRejected;
      }
      // The character after the letter separates; the token is not examined.
      for (std::size_t i = 0; i < 4; ++i) options.tokenFilter.SetAt(i + 1, text.At(pos + 2 + i));
      step = 6;
    } else if (letter == knownFontsLetter) {
      if (!SetOnce(options.knownFonts, letter, language, messages, options)) {
        return SwitchOutcome::kRejected;
      }
    } else {
      options.errorMessage = messages.Get(ParseMessage::kBadParameter, language);
      return SwitchOutcome::kRejected;
    }
    if (!Advance(text, step, pos)) return SwitchOutcome::kFinished;
  }
}

// The switch text of a switch argument: its first 128 characters without
// the leading "/", upper-cased.
SwitchText SwitchTextOf(std::string_view argument) {
  const std::size_t length =
      TextLength(argument.substr(0, std::min(argument.size(), kSwitchArgumentWidth)));
  char bytes[SwitchText::kCapacity];
  std::size_t m = 0;
  for (std::size_t i = 1; i < length; ++i) bytes[m++] = Upper(argument[i]);
  return SwitchText(std::string_view(bytes, m));
}

// True when `argument` (which starts with "/") is a host path rather than a
// switch argument: its switches cannot be read to their end without a
// rejection (a help letter counts only as the last character), and its first
// component, case included, names an entry of the host's root directory.
// Every argument that reads as switches keeps its meaning, whatever the
// host's root holds.
bool IsHostPath(std::string_view argument, Language language, const Messages& messages,
                const SwitchLetters& letters, Platform& platform) {
  const std::size_t slash = argument.find('/', 1);
  const std::string_view first =
      argument.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1);
  if (first.empty()) return false;

  const SwitchText text = SwitchTextOf(argument);
  RunOptions trial;
  trial.pendingLanguage = language;
  std::size_t stop = 0;
  switch (ReadSwitches(text, language, messages, letters, platform, trial, stop)) {
    case SwitchOutcome::kFinished:
      return false;
    case SwitchOutcome::kHelp:
      if (stop == text.length()) return false;
      break;
    case SwitchOutcome::kRejected:
      break;
  }
  return platform.HostRootHasEntry(first);
}

// The argument as the command line reads it: converted from UTF-8 to code
// page 437 when host text is UTF-8 and the argument can be spelled so
// (`converted` set), else as it is.
std::string CommandLineText(std::string_view argument, Platform& platform, bool& converted) {
  std::string text;
  converted = HasHighBytes(argument) && platform.HostTextIsUtf8() && Utf8ToCp437(argument, text);
  if (!converted) text.assign(argument);
  return text;
}

// The position just behind the last "\" or "/" of `text`, 0 when none.
std::size_t NameStart(std::string_view text) {
  const std::size_t separator = text.find_last_of("\\/");
  return separator == std::string_view::npos ? 0 : separator + 1;
}

// When the last component of `argument` is exactly the host name of an
// entry that the DOS-style reading of the argument would not name,
// fills `spec` for that entry and returns true.
bool TakeHostEntry(std::string_view argument, std::string_view dosLast, Platform& platform,
                   FileSpec& spec) {
  const std::string_view last = argument.substr(NameStart(argument));
  if (last.empty() || last == "." || last == ".." ||
      last.find_first_of("*?") != std::string_view::npos) {
    return false;
  }
  HostEntry entry;
  if (platform.FindHostEntry(argument, entry) != kStatusOk) return false;
  // A name the DOS view shows as typed (upper-cased) keeps its DOS meaning.
  std::string upper;
  for (const char c : dosLast) upper += DosUpper(c);
  if (upper == entry.dosName) return false;
  if (entry.directory) {
    spec.dosDirectory = entry.dosDirectory + entry.dosName + "\\";
    spec.directory.Set(spec.dosDirectory);
    spec.directoryGiven = true;
  } else {
    spec.dosDirectory = entry.dosDirectory;
    spec.directory.Set(spec.dosDirectory);
    spec.directoryGiven = true;
    spec.pattern.Set(entry.dosName);
    spec.fileNameGiven = true;
    spec.singleFile = true;
  }
  return true;
}

// Takes a file specification: a directory ending in "\" and/or a file name
// of at most 12 characters, or the host name of an entry. "/" separates
// directories like "\". The argument is taken whole, never cut.
bool TakeFileSpecification(std::string_view argument, Language language, const Messages& messages,
                           Platform& platform, RunOptions& options) {
  bool converted = false;
  const std::string text = CommandLineText(argument, platform, converted);
  const std::size_t n = TextLength(text);
  if (n > kPathWidth) {
    // No path of the host is this long; cutting it would name another one.
    options.errorMessage = messages.Get(ParseMessage::kBadParameter, language);
    return false;
  }
  FileSpec spec;
  spec.typedName.assign(argument.substr(NameStart(argument)));
  if (!TakeHostEntry(argument, std::string_view(text).substr(NameStart(text)), platform, spec)) {
    PathText typed;
    std::size_t lastBackslash = 0;
    for (std::size_t i = 1; i <= n; ++i) {
      // Letters of a converted argument are upper-cased as DOS does, so that
      // they meet the DOS names of UTF-8 host names.
      char c = converted ? DosUpper(text[i - 1]) : Upper(text[i - 1]);
      if (c == '/') c = '\\';
      if (c == '\\') lastBackslash = i;
      typed.SetAt(i, c);
    }
    std::string_view name;
    if (lastBackslash == 0 && n == 2 && typed.At(2) == ':') {
      // A drive alone: its root.
      spec.directory.SetAt(1, typed.At(1));
      spec.directory.SetAt(2, ':');
      spec.directory.SetAt(3, '\\');
      spec.directoryGiven = true;
    } else if (lastBackslash == 0) {
      name = typed.Full().substr(0, n);
    } else {
      spec.directory.Set(typed.Full().substr(0, lastBackslash));
      spec.directoryGiven = true;
      name = typed.Full().substr(lastBackslash, n - lastBackslash);
    }
    // A longer name is a pattern for host names when it holds a wildcard;
    // without one it names no entry (an existing one was taken above).
    const bool wild = name.find_first_of("*?") != std::string_view::npos;
    if (name.size() > kNameWidth && !wild) {
      options.errorMessage = messages.Get(ParseMessage::kFilenameTooLong, language);
      return false;
    }
    if (!name.empty()) {
      if (wild) spec.hostPattern.assign(name);
      if (name.size() <= kNameWidth) {
        spec.pattern.Set(lastBackslash != 0 && name == "." ? std::string_view("*.*") : name);
      }
      spec.fileNameGiven = true;
    }
    // The directory as the DOS view shows it, so that it reads the same
    // however it was typed. Formed from the argument as given, whose exact
    // host names lead to their entries.
    if (spec.directoryGiven) {
      const std::string rawDirectory = lastBackslash == 0
                                           ? std::string(argument.substr(0, 2)) + "\\"
                                           : std::string(argument.substr(0, NameStart(argument)));
      std::string dosPath;
      if (platform.DosForm(rawDirectory, dosPath) == kStatusOk) {
        if (dosPath.empty() || dosPath.back() != '\\') dosPath += '\\';
        spec.dosDirectory = dosPath;
      }
    }
  }
  if (!options.fileSpecSeen) {
    options.fileSpecSeen = true;
    options.directoryGiven = spec.directoryGiven;
    options.fileNameGiven = spec.fileNameGiven;
    options.directory = spec.directory;
    options.pattern = spec.pattern;
  }
  options.fileSpecs.push_back(std::move(spec));
  return true;
}

// The flag of a long option, or nullptr when `argument` names none.
bool* LongOptionFlag(std::string_view argument, LongOptions& longOptions) {
  struct Entry {
    std::string_view name;
    bool LongOptions::*flag;
  };
  static constexpr Entry kEntries[] = {
      {"--json", &LongOptions::json},
      {"--summary", &LongOptions::summary},
      {"--missing-status", &LongOptions::missingStatus},
      {"--missing-status=any", &LongOptions::missingStatusAny},
      {"--list-fonts", &LongOptions::listFonts},
      {"--pattern-scan", &LongOptions::patternScan},
      {"--host-paths", &LongOptions::hostPaths},
      {"--utf8", &LongOptions::utf8},
      {"--cp437", &LongOptions::cp437},
      {"--replace-fonts-all", &LongOptions::replaceFontsAll},
      {"--dry-run", &LongOptions::dryRun},
      {"--archives", &LongOptions::archives},
  };
  for (const Entry& entry : kEntries) {
    if (argument == entry.name) return &(longOptions.*entry.flag);
  }
  return nullptr;
}

// The field of a long option that takes a value ("--replace-fonts DIR" or
// "--replace-fonts=DIR"), or nullptr when `argument` names none; `value`
// is set when the value is part of the argument.
std::string* LongOptionValue(std::string_view argument, LongOptions& longOptions,
                             std::optional<std::string_view>& value) {
  struct Entry {
    std::string_view name;
    std::string LongOptions::*field;
  };
  static constexpr Entry kEntries[] = {
      {"--replace-fonts", &LongOptions::replaceFonts},
      {"--font-map", &LongOptions::fontMap},
  };
  for (const Entry& entry : kEntries) {
    if (argument == entry.name) {
      value.reset();
      return &(longOptions.*entry.field);
    }
    if (argument.size() > entry.name.size() + 1 && argument.starts_with(entry.name) &&
        argument[entry.name.size()] == '=') {
      value = argument.substr(entry.name.size() + 1);
      return &(longOptions.*entry.field);
    }
  }
  return nullptr;
}

}  // namespace

namespace {

// One evaluation of the whole command line with the given switch letters.
Evaluation Evaluate(const std::vector<std::string>& arguments, Language language,
                    const Messages& messages, const SwitchLetters& letters, Platform& platform,
                    RunOptions& options) {
  bool switchesEnded = false;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    const std::string& argument = arguments[index];
    if (!switchesEnded && argument == "--") {
      switchesEnded = true;
      continue;
    }
    if (!switchesEnded && (argument == "--help" || argument == "-h")) {
      options.helpRequested = true;
      return Evaluation::kHelp;
    }
    if (!switchesEnded && argument == "--version") return Evaluation::kVersion;
    if (!switchesEnded && argument.starts_with("--")) {
      std::optional<std::string_view> inlineValue;
      if (std::string* field = LongOptionValue(argument, options.longOptions, inlineValue)) {
        // The value is the next argument unless the option carries it.
        if (!inlineValue.has_value()) {
          if (index + 1 >= arguments.size() || arguments[index + 1].empty()) {
            options.errorMessage = messages.Get(ParseMessage::kBadParameter, language);
            return Evaluation::kError;
          }
          inlineValue = arguments[++index];
        }
        field->assign(*inlineValue);
        continue;
      }
      bool* flag = LongOptionFlag(argument, options.longOptions);
      if (flag == nullptr) {
        options.errorMessage = messages.Get(ParseMessage::kBadParameter, language);
        return Evaluation::kError;
      }
      *flag = true;
      // The two output forms exclude each other: the later one holds.
      if (flag == &options.longOptions.utf8) options.longOptions.cp437 = false;
      if (flag == &options.longOptions.cp437) options.longOptions.utf8 = false;
      continue;
    }
    if (!switchesEnded && !argument.empty() && argument[0] == '/' &&
        !IsHostPath(argument, language, messages, letters, platform)) {
      std::size_t stop = 0;
      switch (ReadSwitches(SwitchTextOf(argument), language, messages, letters, platform, options,
                           stop)) {
        case SwitchOutcome::kFinished:
          break;
        case SwitchOutcome::kHelp:
          return Evaluation::kHelp;
        case SwitchOutcome::kRejected:
          return Evaluation::kError;
      }
      continue;
    }
    if (!TakeFileSpecification(argument, language, messages, platform, options)) {
      return Evaluation::kError;
    }
  }
  return Evaluation::kOptions;
}

}  // namespace

Language RunLanguage(const std::vector<std::string>& arguments, Language language,
                     const Messages& messages, Platform& platform) {
  // The English letters consume the same characters as the German ones, so
  // one reading finds every L switch in either language.
  const SwitchLetters letters = SwitchLetters::English(messages);
  bool valueNext = false;
  for (const std::string& argument : arguments) {
    if (argument == "--") break;
    // The value of an option that takes one is no switch.
    if (valueNext) {
      valueNext = false;
      continue;
    }
    if (argument == "--replace-fonts" || argument == "--font-map") {
      valueNext = true;
      continue;
    }
    if (argument.empty() || argument[0] != '/' ||
        IsHostPath(argument, language, messages, letters, platform)) {
      continue;
    }
    SwitchText text = SwitchTextOf(argument);
    for (;;) {
      // Each piece is read on its own: a switch given twice is no rejection
      // here, and the reading goes on after a help letter or a rejection at
      // the next "/" of the argument.
      RunOptions trial;
      trial.pendingLanguage = language;
      std::size_t stop = 0;
      const SwitchOutcome outcome =
          ReadSwitches(text, language, messages, letters, platform, trial, stop);
      language = trial.pendingLanguage;
      if (outcome == SwitchOutcome::kFinished) break;
      std::size_t next = stop + 1;
      while (next <= text.length() && text.At(next) != '/') ++next;
      if (next > text.length()) break;
      std::string rest;
      for (std::size_t pos = next; pos <= text.length(); ++pos) rest += text.At(pos);
      text = SwitchText(rest);
    }
  }
  return language;
}

Evaluation EvaluateCommandLine(const std::vector<std::string>& arguments, Language language,
                               const Messages& messages, Platform& platform, RunOptions& options) {
  // Whether the run is English is known only once every L switch has been
  // read, so the command line is read with the English letters first. The
  // letters of the two languages consume the same characters, so when that
  // reading ends in English (also when it ends at a rejection after an odd
  // number of L switches) it holds. Otherwise the letters of `language`
  // decide, as for every German run.
  // Every message is in the run's language, the result of all L switches
  // on the line, also of those after a rejection; an English run reads
  // the English letters also before its L switch.
  const Language messageLanguage = RunLanguage(arguments, language, messages, platform);
  if (language != Language::kEnglish) {
    RunOptions english = options;
    const Evaluation result = Evaluate(arguments, messageLanguage, messages,
                                       SwitchLetters::English(messages), platform, english);
    if (english.pendingLanguage == Language::kEnglish || messageLanguage == Language::kEnglish) {
      options = std::move(english);
      return result;
    }
  }
  return Evaluate(arguments, messageLanguage, messages, SwitchLetters::Of(language, messages),
                  platform, options);
}

}  // namespace velor
