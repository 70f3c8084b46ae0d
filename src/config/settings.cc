#include "config/settings.h"

#include <string>

#include "base/messages.h"
#include "console/text_file.h"
#include "platform/code_page.h"

namespace velor {

namespace {

constexpr std::string_view kKey = "GEOSPATH";
// The characters of a settings line that are kept: room for the key, the
// "=", blanks around them and a directory of the host's longest path.
constexpr std::size_t kSettingsLineKeep = kPathWidth + 80;

// Settings texts are examined in upper case; only a to z change.
void UpperCase(std::string& text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
}

bool IsComment(std::string_view line) {
  const std::size_t first = line.find_first_not_of(' ');
  return first != std::string_view::npos && line[first] == ';';
}

}  // namespace

void GeosPathFromLine(std::string_view line, PathText& geosPath) {
  geosPath.Clear();
  const std::string_view used = TrimRight(line);
  const std::size_t key = used.find(kKey);
  if (key == std::string_view::npos) return;
  const std::size_t equals = used.find('=', key + kKey.size());
  if (equals == std::string_view::npos) return;
  std::string_view value = used.substr(equals + 1);
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  geosPath.Set(value);
}

int ReadSettingsFile(Platform& platform, Console& console, std::string_view settingsPath,
                     PathText& geosPath) {
  geosPath.Clear();
  TextFile file(platform);
  // A missing settings file is created empty, so that it can be rewritten
  // after the prompt.
  int status = file.Open(settingsPath, OpenStatus::kUnknown, Access::kRead);
  if (status != kStatusOk) {
    console.Fatal(status, "OPEN", settingsPath);
    return status;
  }
  std::string line;
  for (;;) {
    // The key, the "=" and a directory as long as the host allows; the rest
    // of a longer line is read over.
    status = file.ReadLine(line, kSettingsLineKeep);
    if (status == kStatusEndOfFile) break;
    if (status != kStatusOk) {
      console.Fatal(status, "READ", settingsPath);
      return status;
    }
    UpperCase(line);
    if (IsComment(line)) continue;
    GeosPathFromLine(line, geosPath);
    break;
  }
  status = file.Close();
  if (status != kStatusOk) {
    console.Fatal(status, "CLOSE", settingsPath);
    return status;
  }
  return kStatusOk;
}

namespace {

// Writes the five lines that name `geosPath` into `file`, open for writing;
// writing from the start replaces the whole previous content. 0 or the
// status of the failure.
int WriteFiveLines(TextFile& file, std::string_view geosPath) {
  // The fifth line is the key, held open, and the directory behind it.
  const struct {
    std::string_view text;
    bool hold;
  } records[] = {
      {kSettingsFrame, false}, {kSettingsTitle, false},  {kSettingsNote, false},
      {kSettingsFrame, false}, {kSettingsKeyLine, true}, {TrimRight(geosPath), false},
  };
  for (const auto& record : records) {
    const int status = file.WriteRecord(record.text, record.hold);
    if (status != kStatusOk) return status;
  }
  return kStatusOk;
}

}  // namespace

int WriteSettingsFile(Platform& platform, Console& console, std::string_view settingsPath,
                      std::string_view geosPath) {
  // The settings file itself must take writing: a write-protected one is
  // never replaced.
  TextFile settings(platform);
  int status = settings.Open(settingsPath, OpenStatus::kUnknown, Access::kWrite);
  if (status != kStatusOk) {
    console.Fatal(status, "OPEN", settingsPath);
    return status;
  }
  status = settings.Close();
  if (status != kStatusOk) {
    console.Fatal(status, "CLOSE", settingsPath);
    return status;
  }

  // The new content goes into a temporary file that then takes the settings
  // file's place in one step, so that a failure half-way (a full disk)
  // leaves the old settings whole. Every failure is reported under the
  // settings file's name, the file the user knows.
  std::string content;
  for (std::string_view line : {kSettingsFrame, kSettingsTitle, kSettingsNote, kSettingsFrame}) {
    content.append(line);
    content.append("\r\n");
  }
  content.append(kSettingsKeyLine);
  content.append(TrimRight(geosPath));
  content.append("\r\n");
  status = platform.ReplaceFile(settingsPath, kSettingsTemporaryName, content);
  if (status == kStatusOk) return kStatusOk;
  if (status != kStatusAccessDenied) {
    // kStatusFileExists: something that is not the program's own stands
    // where the temporary file goes; it is left alone.
    console.Fatal(status, status == kStatusFileExists ? "OPEN" : "WRITE", settingsPath);
    return status;
  }
  // The directory takes no new file: the settings file is rewritten where
  // it is, the only way left.
  status = settings.Open(settingsPath, OpenStatus::kOld, Access::kWrite);
  if (status != kStatusOk) {
    console.Fatal(status, "OPEN", settingsPath);
    return status;
  }
  status = WriteFiveLines(settings, geosPath);
  if (status != kStatusOk) {
    console.Fatal(status, "WRITE", settingsPath);
    return status;
  }
  status = settings.Close();
  if (status != kStatusOk) {
    console.Fatal(status, "CLOSE", settingsPath);
    return status;
  }
  return kStatusOk;
}

namespace {

// The answer to the prompt as a path: a leading "~/" is the home directory,
// and UTF-8 typed on a UTF-8 host is taken in code page 437 where it can be
// spelled so, as on the command line.
std::string AnswerText(Platform& platform, std::string_view answer) {
  std::string text = platform.ExpandHome(answer);
  std::string converted;
  if (HasHighBytes(text) && platform.HostTextIsUtf8() && Utf8ToCp437(text, converted)) {
    return converted;
  }
  return text;
}

// The note after an answer below which no fonts were found: the two places
// the font cache was looked for, in the answer's own separator.
std::string NothingFoundNote(Language language, std::string_view directory) {
  const bool slashes = directory.find('/') != std::string_view::npos &&
                       directory.find('\\') == std::string_view::npos;
  const char separator = slashes ? '/' : '\\';
  std::string base(directory);
  if (!base.empty() && (base.back() == '/' || base.back() == '\\')) base.pop_back();
  const auto place = [&](std::string_view name) {
    std::string text = base;
    text += separator;
    text += name;
    text += separator;
    return text;
  };
  std::string note(Pick(language, "No FONTBUF found in ", "Kein FONTBUF gefunden in "));
  note += place("FONT");
  note += Pick(language, " or ", " oder ");
  note += place("PRIVDATA");
  return note;
}

}  // namespace

ConfigResult LoadGeosConfiguration(Platform& platform, Console& console,
                                   std::string_view settingsPath, Language language,
                                   FontInventory& inventory, PathText& geosPath) {
  const auto load = [&](std::string_view directory) {
    // A NUL byte would end the path early and name another file (the
    // settings file itself, say): such a directory holds no installation.
    if (directory.find('\0') != std::string_view::npos) return kStatusNotFound;
    return LoadFontInventory(platform, console, language, directory, inventory);
  };
  std::string answer;
  bool answered = false;
  for (;;) {
    if (ReadSettingsFile(platform, console, settingsPath, geosPath) != kStatusOk) {
      return ConfigResult::kFailed;
    }
    const int status = load(geosPath.Trimmed());
    if (console.failed()) return ConfigResult::kFailed;
    // Every status but "not found" is accepted; a read error has been
    // reported by the loader and the fonts read so far are kept.
    if (status != kStatusNotFound) return ConfigResult::kLoaded;
    // The user learns where the last answer was looked into.
    if (answered) console.WriteFree(Channel::kConsoleDevice, {NothingFoundNote(language, answer)});

    // The prompt goes to the console device, so that it shows even when
    // standard output is redirected; the answer is typed behind it.
    console.Write(Channel::kConsoleDevice, Record().Skip(1).Text(PathPrompt(language)).Hold());
    if (console.ReadLine(answer) != kStatusOk) {
      return console.failed() ? ConfigResult::kFailed : ConfigResult::kInputEnded;
    }
    answered = true;
    answer = AnswerText(platform, answer);
    geosPath.Set(answer);
    answer.assign(geosPath.Trimmed());
    // An answer that leads to the fonts is kept as the host path it leads
    // to, so that later changes to the aliases of the tree cannot send a
    // later run elsewhere; the fonts are then loaded.
    if (load(answer) != kStatusNotFound) {
      if (console.failed()) return ConfigResult::kFailed;
      std::string host;
      if (platform.HostPath(answer, host) != kStatusOk) host = answer;
      if (WriteSettingsFile(platform, console, settingsPath, host) != kStatusOk) {
        return ConfigResult::kFailed;
      }
      return ConfigResult::kLoaded;
    }
    if (console.failed()) return ConfigResult::kFailed;
    if (WriteSettingsFile(platform, console, settingsPath, answer) != kStatusOk) {
      return ConfigResult::kFailed;
    }
  }
}

}  // namespace velor
