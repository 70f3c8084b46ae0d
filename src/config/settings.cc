#include "config/settings.h"

#include <cstdint>
#include <iterator>
#include <string>

#include "base/char_sets.h"
#include "base/messages.h"
#include "console/text_file.h"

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

// Rewrites the file `path` with `content` where it is, so that no step can
// leave it shorter than both its old and its new content: a longer content
// first grows the file by its own tail (on a full disk this fails before a
// byte of the old content has changed, and the file is cut back to its old
// size); then the content is written over the old bytes, which takes no
// room; only then is the file cut to the content's length. `operation`
// names the step that failed.
int RewriteInPlace(Platform& platform, std::string_view path, std::string_view content,
                   const char*& operation) {
  int handle = -1;
  operation = "OPEN";
  int status = platform.OpenFile(path, OpenStatus::kOld, Access::kWrite, handle);
  if (status != kStatusOk) return status;
  operation = "WRITE";
  std::uint64_t oldSize = 0;
  status = platform.FileSize(handle, oldSize);
  // The part of the content that goes over old bytes.
  std::string_view over = content;
  if (status == kStatusOk && content.size() > oldSize) {
    const std::size_t head = static_cast<std::size_t>(oldSize);
    status = platform.SeekFile(handle, static_cast<std::int64_t>(head));
    if (status == kStatusOk) {
      status = platform.WriteFile(handle, content.data() + head, content.size() - head);
    }
    if (status != kStatusOk) {
      // What the tail took is given back; the old content is untouched.
      if (platform.SeekFile(handle, static_cast<std::int64_t>(head)) == kStatusOk) {
        platform.TruncateFile(handle);
      }
      platform.CloseFile(handle);
      return status;
    }
    over = content.substr(0, head);
  }
  if (status == kStatusOk) status = platform.SeekFile(handle, 0);
  if (status == kStatusOk) status = platform.WriteFile(handle, over.data(), over.size());
  if (status == kStatusOk) {
    status = platform.SeekFile(handle, static_cast<std::int64_t>(content.size()));
  }
  if (status == kStatusOk) status = platform.TruncateFile(handle);
  const int closed = platform.CloseFile(handle);
  if (status != kStatusOk) return status;
  operation = "CLOSE";
  return closed;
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
  const char* operation = "WRITE";
  status = RewriteInPlace(platform, settingsPath, content, operation);
  if (status != kStatusOk) {
    console.Fatal(status, operation, settingsPath);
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

// The places below a directory that make it a GeoWorks installation, as
// the inventory reads them, in the order they are named to the user.
constexpr std::string_view kInstallationPlaces[] = {
    "GEOS.INI",    "FONT\\FONTBUF",         "PRIVDATA\\FONTBUF", "USERDATA\\FONT\\*.FNT",
    "FONT\\*.FNT", "USERDATA\\FONT\\TTF\\", "FONT\\TTF\\",
};
// The directories of an installation that a user may take for it (the help
// names the font cache's place): an answer that is one of them below an
// installation is offered that installation instead.
constexpr std::string_view kInstallationParts[] = {
    "USERDATA", "USERDATA\\FONT", "USERDATA\\FONT\\TTF", "FONT", "FONT\\TTF", "PRIVDATA",
};

// `directory` without its trailing separators.
std::string_view WithoutSeparators(std::string_view directory) {
  while (directory.size() > 1 && (directory.back() == '/' || directory.back() == '\\')) {
    directory.remove_suffix(1);
  }
  return directory;
}

// The separator a path written by the user uses.
char SeparatorOf(std::string_view directory) {
  const bool slashes = directory.find('/') != std::string_view::npos &&
                       directory.find('\\') == std::string_view::npos;
  return slashes ? '/' : '\\';
}

// `directory` followed by `relative` (written with "\"), in the directory's
// own separator.
std::string Below(std::string_view directory, std::string_view relative) {
  const char separator = SeparatorOf(directory);
  std::string text(WithoutSeparators(directory));
  if (text.empty() || (text.back() != '/' && text.back() != '\\')) text += separator;
  for (const char c : relative) text += c == '\\' ? separator : c;
  return text;
}

// True when a regular file matches `pattern` (a DOS path whose last
// component may hold wildcards), or, for a pattern ending in "\", when the
// directory holds any file.
bool HoldsFile(Platform& platform, const std::string& pattern) {
  const std::string search =
      pattern.back() == '/' || pattern.back() == '\\' ? pattern + "*.*" : pattern;
  FindRecord record;
  int status = platform.FindFirst(search, record);
  bool found = false;
  while (status == kStatusOk) {
    if ((record.attributes & 0x18) == 0) found = true;
    status = platform.FindNext(record);
  }
  return found;
}

bool HoldsGeosIni(Platform& platform, std::string_view directory) {
  return HoldsFile(platform, Below(directory, kInstallationPlaces[0]));
}

// True when `directory` holds GEOS.INI or one of the font places.
bool IsInstallation(Platform& platform, std::string_view directory) {
  for (std::string_view place : kInstallationPlaces) {
    if (HoldsFile(platform, Below(directory, place))) return true;
  }
  return false;
}

// The note for a directory that holds no installation: every place looked
// at, in the directory's own separator.
std::string NoInstallationNote(Language language, std::string_view directory) {
  std::string note(Pick(language, "No GeoWorks installation: none of ",
                        "Keine GeoWorks-Installation: nichts von "));
  constexpr std::size_t kCount = std::size(kInstallationPlaces);
  for (std::size_t i = 0; i < kCount; ++i) {
    if (i > 0) note += i + 1 == kCount ? Pick(language, " or ", " oder ") : ", ";
    note += Below(directory, kInstallationPlaces[i]);
  }
  note += Pick(language, " found", " gefunden");
  return note;
}

// The directory that holds `directory` ("" at the root), and the name of
// `directory` in it.
std::string_view ParentOf(std::string_view directory, std::string_view& name) {
  directory = WithoutSeparators(directory);
  const std::size_t separator = directory.find_last_of("/\\");
  if (separator == std::string_view::npos || separator + 1 == directory.size()) {
    name = std::string_view();
    return std::string_view();
  }
  name = directory.substr(separator + 1);
  const std::string_view parent = directory.substr(0, separator);
  // "/x" and "C:\x" have the root as their parent.
  if (parent.empty() || (parent.size() == 2 && parent[1] == ':')) {
    return directory.substr(0, separator + 1);
  }
  return parent;
}

// The installation `directory` is a part of (its USERDATA, FONT, ...):
// empty when it is none. The outermost one counts: USERDATA\FONT\TTF lies
// in USERDATA, which looks like an installation itself (it holds FONT\),
// but belongs to the directory above it.
std::string InstallationAround(Platform& platform, std::string_view directory) {
  std::string tail;
  std::string around;
  std::string_view current = directory;
  for (int level = 0; level < 3; ++level) {
    std::string_view name;
    const std::string_view parent = ParentOf(current, name);
    if (parent.empty()) break;
    std::string upper(name);
    UpperCase(upper);
    tail = tail.empty() ? upper : upper + "\\" + tail;
    for (std::string_view part : kInstallationParts) {
      if (tail == part && IsInstallation(platform, parent)) around = parent;
    }
    current = parent;
  }
  return around;
}

// The note that offers the installation `around` for the answer `answer`.
std::string OfferNote(Language language, std::string_view answer, std::string_view around) {
  std::string note(WithoutSeparators(answer));
  note +=
      Pick(language, " lies in the GeoWorks installation ", " liegt in der GeoWorks-Installation ");
  note += around;
  note += Pick(language, "; an empty answer takes it", "; eine leere Antwort nimmt sie");
  return note;
}

// The inventory of `directory`; "not found" when it is no installation.
// A directory with GEOS.INI is one, also without a font (every font of a
// document is then missing).
int LoadInstallation(Platform& platform, Console& console, std::string_view directory,
                     FontInventory& inventory) {
  // A NUL byte would end the path early and name another file (the
  // settings file itself, say): such a directory holds no installation.
  if (directory.find('\0') != std::string_view::npos) return kStatusNotFound;
  const int status = LoadFontInventory(platform, console, directory, inventory);
  if (status == kStatusNotFound && !directory.empty() && HoldsGeosIni(platform, directory)) {
    return kStatusOk;
  }
  return status;
}

void Note(Console& console, const std::string& text) {
  console.WriteFree(Channel::kConsoleDevice, {text});
}

// What became of one answer to the prompt for the installation.
enum class Tried { kLoaded, kAgain, kFailed };

// Loads the installation the answer `answer` names, or notes why it is
// none; where an installation lies around it, `offer` becomes that one.
Tried TryAnswer(Platform& platform, Console& console, Language language, const std::string& answer,
                FontInventory& inventory, std::string& offer) {
  // A part of an installation (its USERDATA, where the font cache lies)
  // is not taken for it: its GEOS.INI would go unread.
  const bool usable = answer.find('\0') == std::string::npos;
  if (usable && !HoldsGeosIni(platform, answer)) {
    offer = InstallationAround(platform, answer);
    if (!offer.empty()) {
      Note(console, OfferNote(language, answer, offer));
      return Tried::kAgain;
    }
  }
  if (LoadInstallation(platform, console, answer, inventory) == kStatusNotFound) {
    if (console.failed()) return Tried::kFailed;
    Note(console, NoInstallationNote(language, answer));
    // The directory that holds the answer may be the installation.
    std::string_view name;
    const std::string parent(ParentOf(answer, name));
    if (usable && !parent.empty() && IsInstallation(platform, parent)) {
      offer = parent;
      Note(console, OfferNote(language, answer, offer));
    }
    return Tried::kAgain;
  }
  return console.failed() ? Tried::kFailed : Tried::kLoaded;
}

// Stores the answer `answer`, which led to an installation, in the
// settings file. It is kept as the host path it leads to, so that later
// changes to the aliases of the tree cannot send a later run elsewhere.
// Only such an answer is ever stored.
ConfigResult StoreAnswer(Platform& platform, Console& console, std::string_view settingsPath,
                         Language language, const std::string& answer) {
  std::string host;
  if (platform.HostPath(answer, host) != kStatusOk) host = answer;
  if (WriteSettingsFile(platform, console, settingsPath, host) != kStatusOk) {
    return ConfigResult::kFailed;
  }
  // Another run may have answered at the same time: the user learns
  // which directory the settings file names now.
  PathText now;
  if (ReadSettingsFile(platform, console, settingsPath, now) != kStatusOk) {
    return ConfigResult::kFailed;
  }
  std::string expected = host;
  UpperCase(expected);
  if (now.Trimmed() != std::string_view(expected)) {
    Note(console,
         std::string(Pick(language, "VELOR.INI was changed by another run meanwhile: ",
                          "VELOR.INI wurde inzwischen von einem anderen Lauf ge\x84ndert: ")) +
             std::string(now.Trimmed()));
  }
  return ConfigResult::kLoaded;
}

}  // namespace

ConfigResult LoadGeosConfiguration(Platform& platform, Console& console,
                                   std::string_view settingsPath, Language language,
                                   FontInventory& inventory, PathText& geosPath) {
  if (ReadSettingsFile(platform, console, settingsPath, geosPath) != kStatusOk) {
    return ConfigResult::kFailed;
  }
  const std::string stored(geosPath.Trimmed());
  const int status = LoadInstallation(platform, console, stored, inventory);
  if (console.failed()) return ConfigResult::kFailed;
  // Every status but "not found" is accepted; a read error has been
  // reported by the loader and the fonts read so far are kept.
  if (status != kStatusNotFound) return ConfigResult::kLoaded;

  std::string answer;
  std::string offer;
  for (;;) {
    // The prompt goes to the console device, so that it shows even when
    // standard output is redirected; the answer is typed behind it.
    console.Write(Channel::kConsoleDevice, Record().Skip(1).Text(PathPrompt(language)).Hold());
    if (console.ReadLine(answer) != kStatusOk) {
      return console.failed() ? ConfigResult::kFailed : ConfigResult::kInputEnded;
    }
    answer = AnswerText(platform, answer);
    geosPath.Set(answer);
    answer.assign(geosPath.Trimmed());
    if (answer.empty() && !offer.empty()) answer = offer;
    offer.clear();
    if (answer.empty()) {
      Note(console,
           std::string(Pick(language, "No directory given", "Kein Verzeichnis angegeben")));
      continue;
    }
    geosPath.Set(answer);
    switch (TryAnswer(platform, console, language, answer, inventory, offer)) {
      case Tried::kFailed:
        return ConfigResult::kFailed;
      case Tried::kAgain:
        continue;
      case Tried::kLoaded:
        return StoreAnswer(platform, console, settingsPath, language, answer);
    }
  }
}

}  // namespace velor
