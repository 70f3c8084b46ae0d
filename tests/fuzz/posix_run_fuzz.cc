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
//   - end with status 0 or 1 (2 only for a name that names nothing) and
//     leave the documents and fonts as they were;
//   - leave as many descriptors open as there were before it;
//   - leave the settings file either as it was or as the five lines the
//     program writes, with no temporary file beside it;
//   - report no document twice;
//   - where it does not prompt, write what a run through the test platform
//     (its console captured) writes over the same tree.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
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
#include "fuzz/run_inputs.h"
#include "platform/posix_platform.h"
#include "support/geos_fixture.h"
#include "support/test_platform.h"

namespace velor::fuzz {
namespace {

// An argument that could lead the run out of the input's tree (as in
// run_fuzz), or one that changes the bytes of the output (UTF-8 is made by
// the real platform, not by the test platform's capture).
bool LeftOut(std::string_view argument) {
  return LeavesTheTree(argument) || argument.starts_with("--u") || argument.starts_with("--U");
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
  // The test platform writes the DOS bytes; so does the real one in the C
  // locale, whatever the fuzzer's environment says.
  ::setenv("LC_ALL", "C", 1);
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
  const std::vector<std::string> arguments = Arguments(argumentPiece, LeftOut);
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
  const bool notFound = SaysANameNamedNothing(realOut + realErr);
  FUZZ_CHECK(status == 0 || status == 1 || (status == 2 && notFound));

  CheckDocumentsUnchanged(dir, pieces);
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
  testing::TestPlatform test(dir.Host("docs"));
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
