// Fuzzes a whole run through the real POSIX platform, with its reading
// threads, its standard descriptors and its settings write, in a temporary
// tree. The input is split as run_fuzz splits it: arguments, up to eight
// files of the tree, and the last piece, which is the standard input. The
// argument piece may start with "!" (the settings file leads nowhere, so
// the run prompts and stores the answer) and then with "<" (the run starts
// with standard input closed). Standard output and standard error go to
// files; the process has no controlling terminal, so the console device is
// standard error (a sanitizer's report made during a run lands in io/err
// of the target's temporary directory). Each run must
//   - end with status 0 or 1 and leave the documents and fonts as they were;
//   - leave as many descriptors open as there were before it;
//   - leave the settings file either as it was or as the five lines the
//     program writes, with no temporary file beside it;
//   - report no document twice;
//   - where it does not prompt, write what a run through the test platform
//     (its console captured) writes over the same tree.
#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.h"
#include "driver/run.h"
#include "fuzz/fuzz_files.h"
#include "platform/console_text.h"
#include "platform/posix_platform.h"
#include "support/geos_fixture.h"
#include "support/test_platform.h"

namespace velor::fuzz {
namespace {

constexpr std::size_t kMostArguments = 8;
constexpr const char* kNames[] = {"DOC.000", "sub/LETTER.GEO", "Long name.000", "sub/deep/X.000",
                                  "A.B",     "lower.geo",      "sub/Other.000", "NOEXT"};

std::vector<std::string_view> Pieces(std::string_view input) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = input.find("\xFF\xFF", start);
    if (at == std::string_view::npos || pieces.size() == std::size(kNames)) {
      pieces.push_back(input.substr(start));
      return pieces;
    }
    pieces.push_back(input.substr(start, at - start));
    start = at + 2;
  }
}

// An argument that could lead the run out of the input's tree (as in
// run_fuzz), or one that changes the bytes of the output (UTF-8 is made by
// the real platform, not by the test platform's capture).
bool LeftOut(std::string_view argument) {
  if (argument.find('\\') != std::string_view::npos) return true;
  if (argument.find("..") != std::string_view::npos) return true;
  if (argument.front() == '/') {
    const bool switchLetter =
        argument.size() > 1 && std::isalpha(static_cast<unsigned char>(argument[1]));
    return !switchLetter || argument.find('/', 1) != std::string_view::npos;
  }
  if (argument.front() == '~') return true;
  if (argument.starts_with("--u") || argument.starts_with("--U")) return true;
  // The copies of --replace-fonts go to a host path as given (relative to
  // the process's own directory), and --font-map reads one.
  if (argument.starts_with("--replace-fonts") || argument.starts_with("--font-map")) return true;
  return argument.find(':') != std::string_view::npos;
}

std::vector<std::string> Arguments(std::string_view piece) {
  std::vector<std::string> arguments;
  std::string current;
  // After "--" an argument such as "/S" is a file specification: a file S
  // in the root directory, whose search walks the whole machine.
  bool switchesEnded = false;
  const auto take = [&] {
    if (switchesEnded && current.starts_with('/')) current.clear();
    if (current == "--") switchesEnded = true;
    if (!current.empty() && !LeftOut(current)) arguments.push_back(current);
    current.clear();
  };
  for (const char c : piece) {
    if (c == ' ' || c == '\0') {
      take();
    } else {
      current += c;
    }
  }
  take();
  if (arguments.size() > kMostArguments) arguments.resize(kMostArguments);
  return arguments;
}

// The descriptors the process has open.
int OpenDescriptors() {
  int count = 0;
  DIR* dir = ::opendir("/proc/self/fd");
  FUZZ_CHECK(dir != nullptr);
  while (::readdir(dir) != nullptr) ++count;
  ::closedir(dir);
  return count;
}

std::string ReadAll(const std::string& path) {
  std::string bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  char buffer[65536];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

// The real platform, with the program where the tree's settings are.
// The test platform with the texts of documents (GeoWorks characters in
// long names) turned into code page 437 as the real platform turns them
// for a file, so that the two captures can be compared byte for byte.
class CodePagePlatform : public velor::testing::TestPlatform {
 public:
  using TestPlatform::TestPlatform;
  int WriteConsoleText(velor::Channel channel, std::string_view bytes,
                       velor::TextSet set) override {
    std::string converted;
    velor::AppendTextAsCp437(converted, bytes, set, HostTextIsUtf8());
    return TestPlatform::WriteConsoleText(channel, converted, set);
  }
};

class RealPlatform : public PosixPlatform {
 public:
  RealPlatform(const std::string& workingDirectory, std::string programPath)
      : PosixPlatform(workingDirectory), programPath_(std::move(programPath)) {}
  std::string ProgramPath() override { return programPath_; }

 private:
  std::string programPath_;
};

// The settings file is as it was, or holds the whole five lines the
// program writes for the directory it was given, never a part of them.
bool OldOrNewSettings(std::string_view content, std::string_view old) {
  if (content == old) return true;
  std::string frame;
  for (const std::string_view line :
       {kSettingsFrame, kSettingsTitle, kSettingsNote, kSettingsFrame}) {
    frame.append(line);
    frame.append("\r\n");
  }
  frame.append(kSettingsKeyLine);
  if (!content.starts_with(frame) || !content.ends_with("\r\n")) return false;
  const std::string_view path = content.substr(frame.size(), content.size() - frame.size() - 2);
  // The answer is one line of the input, stored as it was given.
  return path.find('\n') == std::string_view::npos;
}

// The lines of `text` that start with `prefix`.
std::vector<std::string_view> LinesStartingWith(std::string_view text, std::string_view prefix) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    if (line.starts_with(prefix)) lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace
}  // namespace velor::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Without a controlling terminal the console device is standard error,
  // which the target captures; a terminal of the fuzzer's own stays clean.
  const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty >= 0) {
    ::ioctl(tty, TIOCNOTTY);
    ::close(tty);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velor;
  using namespace velor::fuzz;
  const testing::TempDir& dir =
      WorkDirectory({"prog", "geo", "geo/FONT", "docs", "docs/sub", "docs/sub/deep", "io"});
  static const std::string fontBuffer = testing::FontBufferBytes({{0x1000, "URW Roman"}});
  static const std::string leading = "geospath = " + dir.Host("geo") + "\r\n";
  static const std::string nowhere = "geospath = " + dir.Host("nowhere") + "\r\n";
  static const std::string database = "1001 Database Font\r\n";
  static const bool noTerminal = [] {
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty >= 0) ::close(tty);
    return tty < 0;
  }();

  std::vector<std::string_view> pieces = Pieces(AsText(data, size));
  std::string_view argumentPiece = pieces[0];
  const bool prompt = argumentPiece.starts_with('!');
  if (prompt) argumentPiece.remove_prefix(1);
  const bool inputClosed = argumentPiece.starts_with('<');
  if (inputClosed) argumentPiece.remove_prefix(1);
  const std::vector<std::string> arguments = Arguments(argumentPiece);
  const std::string_view input = pieces.size() > 1 ? pieces.back() : std::string_view();
  const std::string& settings = prompt ? nowhere : leading;

  WriteInput(dir, "geo/FONT/FONTBUF", fontBuffer);
  WriteInput(dir, "prog/VELOR.INI", settings);
  WriteInput(dir, "prog/VELOR.DAT", database);
  for (std::size_t i = 0; i < std::size(kNames); ++i) {
    const std::string name = std::string("docs/") + kNames[i];
    WriteInput(dir, name, i + 1 < pieces.size() ? pieces[i + 1] : std::string_view());
  }
  WriteInput(dir, "io/input", input);
  std::tm today{};
  const std::time_t now = std::time(nullptr);
  localtime_r(&now, &today);

  // The run through the real platform, its standard descriptors on files.
  const int before = OpenDescriptors();
  const int saved[3] = {::dup(0), ::dup(1), ::dup(2)};
  FUZZ_CHECK(saved[0] >= 0 && saved[1] >= 0 && saved[2] >= 0);
  const std::string outPath = dir.Host("io/out");
  const std::string errPath = dir.Host("io/err");
  const int in = ::open(dir.Host("io/input").c_str(), O_RDONLY | O_CLOEXEC);
  const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  FUZZ_CHECK(in >= 0 && out >= 0 && err >= 0);
  ::dup2(in, 0);
  ::dup2(out, 1);
  ::dup2(err, 2);
  ::close(in);
  ::close(out);
  ::close(err);
  if (inputClosed) ::close(0);
  int status;
  {
    RealPlatform platform(dir.Host("docs"), dir.Dos("prog/velor"));
    status = Run(platform, arguments);
  }
  for (int fd = 0; fd < 3; ++fd) {
    ::dup2(saved[fd], fd);
    ::close(saved[fd]);
  }
  FUZZ_CHECK(OpenDescriptors() == before);
  const std::string realOut = ReadAll(outPath);
  const std::string realErr = ReadAll(errPath);
  // 2 only for a name without wildcards that names nothing: every file of
  // the tree can be read.
  const bool notFound =
      (realOut + realErr).find("Datei oder Verzeichnis nicht gefunden: ") != std::string::npos ||
      (realOut + realErr).find("File or directory not found: ") != std::string::npos;
  FUZZ_CHECK(status == 0 || status == 1 || (status == 2 && notFound));

  for (std::size_t i = 0; i < std::size(kNames); ++i) {
    const std::string name = std::string("docs/") + kNames[i];
    FUZZ_CHECK(dir.ReadFile(name) == (i + 1 < pieces.size() ? pieces[i + 1] : std::string_view()));
  }
  FUZZ_CHECK(dir.ReadFile("geo/FONT/FONTBUF") == fontBuffer);
  FUZZ_CHECK(dir.ReadFile("prog/VELOR.DAT") == database);
  const std::string stored = dir.ReadFile("prog/VELOR.INI");
  FUZZ_CHECK(prompt ? OldOrNewSettings(stored, settings) : stored == settings);
  FUZZ_CHECK(ReadAll(dir.Host("prog/VELOR.$$$")).empty() &&
             ::access(dir.Host("prog/VELOR.$$$").c_str(), F_OK) != 0);

  // Each document once: its header line names it by its DOS path.
  std::set<std::string_view> reported;
  for (const std::string_view line : LinesStartingWith(realOut, dir.Dos("docs") + "\\")) {
    if (line.find(' ') != std::string_view::npos) continue;
    FUZZ_CHECK(reported.insert(line).second);
  }

  if (prompt) return 0;
  // The same tree through the test platform: the same bytes.
  WriteInput(dir, "prog/VELOR.INI", settings);
  CodePagePlatform test(dir.Host("docs"));
  test.programPath = dir.Dos("prog/velor");
  test.terminal = false;
  test.year = today.tm_year + 1900;
  test.month = today.tm_mon + 1;
  test.day = today.tm_mday;
  if (!inputClosed) test.keys = std::string(input);
  const int testStatus = Run(test, arguments);
  FUZZ_CHECK(testStatus == status);
  FUZZ_CHECK(test.console == realOut);
  if (noTerminal) FUZZ_CHECK(test.device + test.standardError == realErr);
  return 0;
}
