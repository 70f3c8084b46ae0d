#include "config/settings.h"

#include <string>

#include "console/text_file.h"
#include "docscan/font_buffer.h"
#include "common/messages.h"

namespace velor {

namespace {

constexpr std::string_view kKey = "GEOSPATH";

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
    status = file.ReadLine(line);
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

// The temporary file beside the settings file that takes the new content.
std::string TemporaryNameOf(std::string_view settingsPath) {
  const std::size_t end = settingsPath.find_last_of("\\/:");
  std::string name(settingsPath.substr(0, end == std::string_view::npos ? 0 : end + 1));
  name += kSettingsTemporaryName;
  return name;
}

}  // namespace

int WriteSettingsFile(Platform& platform, Console& console, std::string_view settingsPath,
                      std::string_view geosPath) {
  // The settings file itself must take writing: a write-protected one is
  // never replaced. It stays open, for the rewrite in place below.
  TextFile settings(platform);
  int status = settings.Open(settingsPath, OpenStatus::kUnknown, Access::kWrite);
  if (status != kStatusOk) {
    console.Fatal(status, "OPEN", settingsPath);
    return status;
  }

  // The new content goes into a temporary file that then takes the settings
  // file's place in one step, so that a failure half-way (a full disk)
  // leaves the old settings whole. Every failure is reported under the
  // settings file's name, the file the user knows.
  const std::string temporary = TemporaryNameOf(settingsPath);
  TextFile replacement(platform);
  status = replacement.Open(temporary, OpenStatus::kUnknown, Access::kWrite);
  if (status == kStatusOk) {
    std::string_view operation = "WRITE";
    status = WriteFiveLines(replacement, geosPath);
    if (status == kStatusOk) {
      operation = "CLOSE";
      status = replacement.Close();
    }
    if (status == kStatusOk && platform.RenameFile(temporary, settingsPath) == kStatusOk) {
      return kStatusOk;
    }
    replacement.Close();
    platform.RemoveFile(temporary);
    if (status != kStatusOk) {
      console.Fatal(status, operation, settingsPath);
      return status;
    }
    // The settings file cannot be replaced (it may be a link into another
    // file system): it is rewritten where it is.
  } else if (status != kStatusAccessDenied) {
    console.Fatal(status, "OPEN", settingsPath);
    return status;
  }
  // Rewritten in place, as when the directory takes no new file: the only
  // way left.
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

// Reads the settings file and calls `load` with the directory it names;
// while `load` reports kStatusNotFound, prompts for the directory on the
// console device and rewrites the settings file.
template <typename Load>
ConfigResult LoadWithPrompt(Platform& platform, Console& console, std::string_view settingsPath,
                            Language language, PathText& geosPath, Load&& load) {
  std::string answer;
  for (;;) {
    if (ReadSettingsFile(platform, console, settingsPath, geosPath) != kStatusOk) {
      return ConfigResult::kFailed;
    }
    const int status = load(geosPath.Trimmed());
    if (console.failed()) return ConfigResult::kFailed;
    // Every status but "not found" is accepted; a read error has been
    // reported by the loader and the fonts read so far are kept.
    if (status != kStatusNotFound) return ConfigResult::kLoaded;

    // The prompt goes to the console device, so that it shows even when
    // standard output is redirected; the answer is typed behind it.
    console.Write(Channel::kConsoleDevice, Record().Skip(1).Text(PathPrompt(language)).Hold());
    if (console.ReadLine(answer) != kStatusOk) {
      return console.failed() ? ConfigResult::kFailed : ConfigResult::kInputEnded;
    }
    geosPath.Set(answer);
    if (WriteSettingsFile(platform, console, settingsPath, geosPath.Trimmed()) != kStatusOk) {
      return ConfigResult::kFailed;
    }
  }
}

}  // namespace

ConfigResult LoadGeosConfiguration(Platform& platform, Console& console,
                                   std::string_view settingsPath, Language language,
                                   FontBufferTable& table, PathText& geosPath) {
  return LoadWithPrompt(platform, console, settingsPath, language, geosPath,
                        [&](std::string_view directory) {
                          return LoadFontBuffer(platform, console, language, directory, table);
                        });
}

ConfigResult LoadGeosConfiguration(Platform& platform, Console& console,
                                   std::string_view settingsPath, Language language,
                                   FontInventory& inventory, PathText& geosPath) {
  return LoadWithPrompt(
      platform, console, settingsPath, language, geosPath, [&](std::string_view directory) {
        return LoadFontInventory(platform, console, language, directory, inventory);
      });
}

}  // namespace velor
