#include <algorithm>
#include <cstddef>
#include <string_view>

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
                    const Messages& messages, Platform& platform, RunOptions& options,
                    std::size_t& pos) {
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

  const char afterLetter = messages.Letter(SwitchKind::kAfter, language);
  const char beforeLetter = messages.Letter(SwitchKind::kBefore, language);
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
        return reject(ParseMessage::kSwitchTwice, messages.Letter(SwitchKind::kOn, language));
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
                           Platform& platform, RunOptions& options, std::size_t& stop) {
  const std::size_t m = text.length();
  const char allDatesLetter = messages.Letter(SwitchKind::kAllDates, language);
  const char afterLetter = messages.Letter(SwitchKind::kAfter, language);
  const char beforeLetter = messages.Letter(SwitchKind::kBefore, language);
  const char onLetter = messages.Letter(SwitchKind::kOn, language);
  const char tokenLetter = messages.Letter(SwitchKind::kToken, language);
  const char knownFontsLetter = messages.Letter(SwitchKind::kKnownFonts, language);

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
    } else if (letter == allDatesLetter) {
      if (!SetOnce(options.allDates, letter, language, messages, options)) {
        return SwitchOutcome::kRejected;
      }
    } else if (letter == 'L') {
      options.languageSwitchSeen = true;
      options.pendingLanguage = Toggled(options.pendingLanguage);
    } else if (letter == afterLetter || letter == beforeLetter || letter == onLetter) {
      const SwitchKind kind = letter == afterLetter    ? SwitchKind::kAfter
                              : letter == beforeLetter ? SwitchKind::kBefore
                                                       : SwitchKind::kOn;
      if (!ReadDateSwitch(text, kind, language, messages, platform, options, pos)) {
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
                Platform& platform) {
  const std::size_t slash = argument.find('/', 1);
  const std::string_view first =
      argument.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1);
  if (first.empty()) return false;

  const SwitchText text = SwitchTextOf(argument);
  RunOptions trial;
  trial.pendingLanguage = language;
  std::size_t stop = 0;
  switch (ReadSwitches(text, language, messages, platform, trial, stop)) {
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

// Takes the file specification: a directory ending in "\" and/or a file
// name of at most 12 characters. "/" separates directories like "\". The
// specification is taken whole, never cut.
bool TakeFileSpecification(std::string_view argument, Language language, const Messages& messages,
                           RunOptions& options) {
  if (options.fileSpecSeen) {
    options.errorMessage = messages.Get(ParseMessage::kFilenameTwice, language);
    return false;
  }
  const std::size_t n = TextLength(argument);
  if (n > kPathWidth) {
    // No path of the host is this long; cutting it would name another one.
    options.errorMessage = messages.Get(ParseMessage::kBadParameter, language);
    return false;
  }
  PathText spec;
  std::size_t lastBackslash = 0;
  for (std::size_t i = 1; i <= n; ++i) {
    char c = Upper(argument[i - 1]);
    if (c == '/') c = '\\';
    if (c == '\\') lastBackslash = i;
    spec.SetAt(i, c);
  }
  options.fileSpecSeen = true;
  options.directoryGiven = false;
  options.fileNameGiven = false;

  std::string_view name;
  if (lastBackslash == 0) {
    if (n == 2 && spec.At(2) == ':') {
      // A drive alone: its root.
      options.directory.Clear();
      options.directory.SetAt(1, spec.At(1));
      options.directory.SetAt(2, ':');
      options.directory.SetAt(3, '\\');
      options.directoryGiven = true;
      return true;
    }
    name = spec.Full().substr(0, n);
  } else {
    options.directory.Set(spec.Full().substr(0, lastBackslash));
    options.directoryGiven = true;
    name = spec.Full().substr(lastBackslash, n - lastBackslash);
  }
  if (name.size() > kNameWidth) {
    options.errorMessage = messages.Get(ParseMessage::kFilenameTooLong, language);
    return false;
  }
  if (name.empty()) return true;
  options.pattern.Set(lastBackslash != 0 && name == "." ? std::string_view("*.*") : name);
  options.fileNameGiven = true;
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
      {"--list-fonts", &LongOptions::listFonts},
      {"--pattern-scan", &LongOptions::patternScan},
      {"--host-paths", &LongOptions::hostPaths},
      {"--utf8", &LongOptions::utf8},
  };
  for (const Entry& entry : kEntries) {
    if (argument == entry.name) return &(longOptions.*entry.flag);
  }
  return nullptr;
}

}  // namespace

Evaluation EvaluateCommandLine(const std::vector<std::string>& arguments, Language language,
                               const Messages& messages, Platform& platform, RunOptions& options) {
  bool switchesEnded = false;
  for (const std::string& argument : arguments) {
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
      bool* flag = LongOptionFlag(argument, options.longOptions);
      if (flag == nullptr) {
        options.errorMessage = messages.Get(ParseMessage::kBadParameter, language);
        return Evaluation::kError;
      }
      *flag = true;
      continue;
    }
    if (!switchesEnded && !argument.empty() && argument[0] == '/' &&
        !IsHostPath(argument, language, messages, platform)) {
      std::size_t stop = 0;
      switch (ReadSwitches(SwitchTextOf(argument), language, messages, platform, options, stop)) {
        case SwitchOutcome::kFinished:
          break;
        case SwitchOutcome::kHelp:
          return Evaluation::kHelp;
        case SwitchOutcome::kRejected:
          return Evaluation::kError;
      }
      continue;
    }
    if (!TakeFileSpecification(argument, language, messages, options)) return Evaluation::kError;
  }
  return Evaluation::kOptions;
}

}  // namespace velor
