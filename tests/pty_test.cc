// The program in a real pseudo-terminal: the help pauses, a key read in raw
// mode without echo, the keys that stop and the keys that go on, and the
// terminal's settings put back after every key and on a signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/geos_fixture.h"
#include "support/temp_dir.h"

namespace velor {
namespace {

using testing::FontBufferBytes;
using testing::TempDir;

constexpr int kWaitMs = 10000;
// The German help pauses twice: before line 24 and before its last line,
// the empty line 48.
const std::string kLine24 = "Struktur von GeoWorks-Dateien...";
const std::string kLine47 = "GESTern und HEUte";
const std::string kPrompt = "<ANY KEY>";

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

// velor running on the slave side of a pseudo-terminal in its normal
// (cooked, echoing) settings.
class PtyProgram {
 public:
  PtyProgram(const std::string& workingDirectory, const std::string& program = VELOR_BINARY,
             const std::string& argument = "/H", const char* locale = "C")
      : PtyProgram(workingDirectory, program, std::vector<std::string>{argument}, locale) {}

  PtyProgram(const std::string& workingDirectory, const std::string& program,
             const std::vector<std::string>& arguments, const char* locale = "C") {
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
      ::tcgetattr(slave, &normal_);
      ::close(master);
      ::close(slave);
    }
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_ = ::forkpty(&master_, slaveName_, &normal_, &size);
    if (pid_ == 0) {
      if (::chdir(workingDirectory.c_str()) != 0) ::_exit(126);
      // By default a plain locale: the program's code page 437 bytes arrive
      // unchanged.
      ::setenv("LC_ALL", locale, 1);
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
  }

  ~PtyProgram() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }

  bool started() const { return pid_ > 0 && master_ >= 0; }
  const std::string& output() const { return output_; }
  pid_t pid() const { return pid_; }

  // Reads output until `text` has appeared `times` times, or the wait is
  // over, or the program has closed the terminal.
  bool WaitFor(const std::string& text, std::size_t times = 1, int waitMs = kWaitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (Count(output_, text) < times) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) return false;
    }
    return true;
  }

  void Send(const std::string& bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Reads the rest of the output and returns the wait status.
  int Wait() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    int status = 0;
    for (;;) {
      ReadSome(50);
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) break;
      if (std::chrono::steady_clock::now() > end) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
    }
    exited_ = true;
    while (ReadSome(50)) {
    }
    return status;
  }

  // True when the program is still running after `ms` milliseconds.
  bool StillRunningAfter(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    ReadSome(0);
    int status = 0;
    return ::waitpid(pid_, &status, WNOHANG) == 0;
  }

  // The slave side's current settings.
  bool Settings(termios& settings) const {
    const int fd = ::open(slaveName_, O_RDWR | O_NOCTTY);
    if (fd < 0) return false;
    const bool ok = ::tcgetattr(fd, &settings) == 0;
    ::close(fd);
    return ok;
  }

  // Waits until the terminal is in the program's key mode: no echo, no
  // line editing, no signals from the keyboard.
  bool WaitForRawMode() {
    for (int i = 0; i < 200; ++i) {
      termios now{};
      if (Settings(now) && (now.c_lflag & (ICANON | ECHO | ISIG)) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // True when the slave's settings are the normal ones again.
  bool SettingsRestored() const {
    termios now{};
    if (!Settings(now)) return false;
    return now.c_lflag == normal_.c_lflag && now.c_iflag == normal_.c_iflag &&
           now.c_cc[VMIN] == normal_.c_cc[VMIN];
  }

 private:
  bool ReadSome(int waitMs) {
    pollfd ready{master_, POLLIN, 0};
    if (::poll(&ready, 1, waitMs) <= 0) return false;
    char buffer[4096];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;  // EIO once the program has closed the terminal
    output_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  termios normal_{};
  int master_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  char slaveName_[256] = {};
  std::string output_;
};

bool ExitedWithZero(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

TEST(Pty, HelpPausesReadsOneKeyWithoutEchoAndGoesOn) {
  TempDir dir;
  PtyProgram program(dir.path());
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.WaitFor(kPrompt));
  EXPECT_EQ(program.output().find(kLine24), std::string::npos);
  ASSERT_TRUE(program.WaitForRawMode());
  EXPECT_TRUE(program.StillRunningAfter(200)) << "the pause waits for a key";
  program.Send("#");
  ASSERT_TRUE(program.WaitFor(kPrompt, 2));
  EXPECT_NE(program.output().find(kLine24), std::string::npos);
  EXPECT_NE(program.output().find(kLine47), std::string::npos);
  EXPECT_EQ(program.output().find('#'), std::string::npos) << "the key is not echoed";
  program.Send("\r");
  EXPECT_TRUE(ExitedWithZero(program.Wait()));
  EXPECT_TRUE(program.SettingsRestored());
}

// On a terminal whose character set is UTF-8 the code page 437 bytes show
// as the characters they stand for; control bytes stay as they are.
TEST(Pty, AUtf8TerminalShowsTheCodePageCharacters) {
  TempDir dir;
  PtyProgram program(dir.path(), VELOR_BINARY, "/H", "C.UTF-8");
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.WaitFor(kPrompt));
  const std::string& out = program.output();
  EXPECT_NE(out.find("gro\xC3\x9F"
                     "e Hilfe"),
            std::string::npos)
      << out;  // große
  EXPECT_NE(out.find("Die <ANY KEY>-Taste dr\xC3\xBC"
                     "cken"),
            std::string::npos);  // drücken
  EXPECT_EQ(out.find('\xE1'), std::string::npos) << "no code page 437 byte left";
  EXPECT_NE(out.find("\t\t  VELOR 1.00"), std::string::npos) << "TAB is not converted";
  program.Send("x");
  ASSERT_TRUE(program.WaitFor(kPrompt, 2));
  program.Send("x");
  EXPECT_TRUE(ExitedWithZero(program.Wait()));
}

// Escape and Ctrl-C stop the help at the first pause; Ctrl-C arrives as a
// key, not as a signal, so the run ends normally.
TEST(Pty, EscapeAndCtrlCStop) {
  for (const std::string key : {"\x1b", "\x03"}) {
    TempDir dir;
    PtyProgram program(dir.path());
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.WaitFor(kPrompt));
    ASSERT_TRUE(program.WaitForRawMode());
    program.Send(key);
    const int status = program.Wait();
    EXPECT_TRUE(ExitedWithZero(status)) << ::testing::PrintToString(key) << " status " << status;
    EXPECT_EQ(program.output().find(kLine24), std::string::npos) << ::testing::PrintToString(key);
    EXPECT_EQ(Count(program.output(), kPrompt), 1u);
    EXPECT_TRUE(program.SettingsRestored());
  }
}

// A cursor or function key, or a letter typed as several UTF-8 bytes, is
// one key that goes on and leaves nothing behind to answer the next pause.
TEST(Pty, MultiByteKeysGoOnAsOneKey) {
  for (const std::string key : {"\x1b[A", "\x1bOB", "\x1b[24~", "\x1b[1;5C", "\xc3\xa4"}) {
    TempDir dir;
    PtyProgram program(dir.path());
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.WaitFor(kPrompt));
    ASSERT_TRUE(program.WaitForRawMode());
    program.Send(key);
    ASSERT_TRUE(program.WaitFor(kPrompt, 2)) << ::testing::PrintToString(key);
    EXPECT_NE(program.output().find(kLine24), std::string::npos);
    EXPECT_TRUE(program.StillRunningAfter(400)) << ::testing::PrintToString(key);
    program.Send("\x1b");
    EXPECT_TRUE(ExitedWithZero(program.Wait()));
    EXPECT_TRUE(program.SettingsRestored());
  }
}

TEST(Pty, ASignalAtThePausePutsTheTerminalBack) {
  for (int signal : {SIGTERM, SIGHUP}) {
    TempDir dir;
    PtyProgram program(dir.path());
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.WaitFor(kPrompt));
    ASSERT_TRUE(program.WaitForRawMode());
    ASSERT_EQ(::kill(program.pid(), signal), 0);
    const int status = program.Wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_TRUE(program.SettingsRestored()) << signal;
  }
}

// The program copied into a directory of its own, so that its settings
// file is created there.
std::string InstallProgram(const TempDir& dir) {
  const std::string program = dir.Host("velor");
  std::filesystem::copy_file(VELOR_BINARY, program);
  std::filesystem::copy_file(VELOR_DAT, dir.Host("VELOR.DAT"));
  return program;
}

// The answer to the GeoWorks directory prompt is typed in the terminal's
// normal mode: it is echoed, and a directory with a blank in its name is
// stored and found.
TEST(Pty, ThePromptAnswerIsEchoedAndStored) {
  TempDir dir;
  dir.WriteFile("GeoWorks Ensemble/FONT/FONTBUF", FontBufferBytes({{0x1234, "URW Roman"}}));
  const std::string program = InstallProgram(dir);
  PtyProgram run(dir.path(), program, "/K");
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.WaitFor("Dein GeoWorks-PFAD, bitte: "));
  const std::string answer = dir.Host("GeoWorks Ensemble");
  run.Send(answer + "\r");
  ASSERT_TRUE(run.WaitFor(answer)) << "the answer is echoed";
  EXPECT_TRUE(ExitedWithZero(run.Wait()));
  EXPECT_EQ(Count(run.output(), "Dein GeoWorks-PFAD, bitte: "), 1u) << "the directory is found";
  const std::string settings = dir.ReadFile("VELOR.INI");
  EXPECT_NE(settings.find("\r\ngeospath = " + answer + "\r\n"), std::string::npos) << settings;
  EXPECT_TRUE(run.SettingsRestored());
}

TEST(Pty, TheEndOfInputAtThePromptEndsTheRun) {
  TempDir dir;
  const std::string program = InstallProgram(dir);
  PtyProgram run(dir.path(), program, "/K");
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.WaitFor("Dein GeoWorks-PFAD, bitte: "));
  run.Send("\x04");  // Ctrl-D: the end of the input
  // No installation was named: the run fails.
  const int status = run.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_EQ(dir.ReadFile("VELOR.INI"), "");
}

// An installation in `dir`: the program, its database and a settings file
// that leads to GEO, whose font buffer file installs 0x1000; documents go
// into DOCS.
std::string InstallWithFonts(const TempDir& dir) {
  const std::string program = InstallProgram(dir);
  dir.WriteFile("GEO/FONT/FONTBUF", FontBufferBytes({{0x1000, "URW Roman"}}));
  dir.WriteFile("VELOR.INI", "geospath = " + dir.Host("GEO") + "\r\n");
  dir.MakeDir("DOCS");
  return program;
}

// A document of 100 unknown fonts (0x7000 on), 34 font lines; `size` bytes.
std::string ManyFonts(const std::string& longName, std::size_t size) {
  testing::GeosDocument doc({.version = 2, .longName = longName, .token = "WP00"}, 256);
  for (std::uint16_t i = 0; i < 100; ++i) doc.PutRecord(256 + 32 * i, 0x7000 + i);
  std::string bytes = doc.bytes();
  bytes.resize(std::max(bytes.size(), size), '\0');
  return bytes;
}

// A document's names cannot drive the terminal: every byte below 0x20 shows
// as a character of code page 437 on a UTF-8 terminal, as "?" on another.
TEST(Pty, ControlBytesOfNamesShowAsCharacters) {
  const struct {
    const char* locale;
    std::string shown;
  } cases[] = {
      {"C", "\"A?]0;X??[2JZ"},
      {"C.UTF-8", "\"A\xE2\x86\x90]0;X\xE2\x80\xA2\xE2\x86\x90[2JZ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    TempDir dir;
    const std::string program = InstallWithFonts(dir);
    dir.WriteFile("DOCS/EVIL.000",
                  testing::DocumentWithFonts(
                      {.version = 2, .longName = "A\x1B]0;X\x07\x1B[2JZ", .token = "\x1B[1m"},
                      {0x7ABC}, 1024, 160, 64));
    PtyProgram run(dir.Host("DOCS"), program, std::vector<std::string>{}, c.locale);
    ASSERT_TRUE(run.started());
    EXPECT_TRUE(ExitedWithZero(run.Wait()));
    const std::string& out = run.output();
    EXPECT_NE(out.find(c.shown), std::string::npos) << out;
    EXPECT_EQ(out.find('\x1B'), std::string::npos) << "no escape sequence reaches the terminal";
    EXPECT_EQ(out.find('\x07'), std::string::npos);
  }
}

// A TAB in a document's texts, a font name or a host path shows as a
// character too, and on a terminal that is not UTF-8 so does each byte that
// opens an 8-bit control sequence: the GeoWorks cent sign 0xA2 is the code
// page's 0x9B, the control sequence introducer there.
TEST(Pty, TabsAndEightBitIntroducersOfNamesShow) {
  const struct {
    const char* locale;
    std::string path;
    std::string longName;
    std::string fontName;
  } cases[] = {
      {"C", "/DOCS/tab?here.000", "\"X?Y?Z", "7ABC *Tab?Name"},
      {"C.UTF-8", "/DOCS/tab\xE2\x97\x8Bhere.000", "\"X\xE2\x97\x8BY\xC2\xA2Z",
       "7ABC *Tab\xE2\x97\x8BName"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    TempDir dir;
    const std::string program = InstallWithFonts(dir);
    dir.WriteFile("VELOR.DAT", "7ABC Tab\tName\r\n");
    dir.WriteFile(
        "DOCS/tab\there.000",
        testing::DocumentWithFonts({.version = 2, .longName = "X\tY\xA2Z", .token = "WP00"},
                                   {0x7ABC}, 1024, 160, 64));
    PtyProgram run(dir.Host("DOCS"), program, std::vector<std::string>{"--host-paths"}, c.locale);
    ASSERT_TRUE(run.started());
    EXPECT_TRUE(ExitedWithZero(run.Wait()));
    const std::string& out = run.output();
    EXPECT_NE(out.find(dir.path() + c.path), std::string::npos) << out;
    EXPECT_NE(out.find(c.longName), std::string::npos) << out;
    EXPECT_NE(out.find(c.fontName), std::string::npos) << out;
    EXPECT_EQ(out.find('\t'), std::string::npos) << "no TAB reaches the terminal";
    EXPECT_EQ(out.find('\x9B'), std::string::npos) << "no 8-bit introducer reaches it";
  }
}

// Standard output redirected in a terminal session: the help and the /P
// report are written whole at once; no key is waited for.
TEST(Pty, RedirectedOutputDoesNotWaitForAKey) {
  TempDir dir;
  const std::string program = InstallWithFonts(dir);
  dir.WriteFile("DOCS/MANY.000", ManyFonts("Many", 4096));
  for (const std::string switches : {"/H", "/P /L"}) {
    SCOPED_TRACE(switches);
    PtyProgram run(dir.Host("DOCS"), "/bin/sh",
                   {"-c", "exec \"$0\" " + switches + " > out.txt", program});
    ASSERT_TRUE(run.started());
    EXPECT_TRUE(ExitedWithZero(run.Wait())) << "the run ends without a key";
    const std::string out = dir.ReadFile("DOCS/out.txt");
    EXPECT_EQ(out.find("<ANY KEY>"), std::string::npos);
    EXPECT_EQ(run.output().find("<ANY KEY>"), std::string::npos);
    EXPECT_NE(out.find(switches == "/H" ? kLine47 : "7063"), std::string::npos) << out;
  }
}

// A document of more than 4 GiB is reported as it is read, and a stop at
// the first pause ends the run without reading on.
TEST(Pty, AStopAtThePauseEndsAHugeDocumentAtOnce) {
  TempDir dir;
  const std::string program = InstallWithFonts(dir);
  dir.WriteFile("DOCS/HUGE.000", ManyFonts("Huge", 4096));
  std::filesystem::resize_file(dir.Host("DOCS/HUGE.000"), (std::uint64_t{1} << 32) + 1000);
  PtyProgram run(dir.Host("DOCS"), program, {"/L", "/P", "HUGE.000"});
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.WaitFor(kPrompt));
  ASSERT_TRUE(run.WaitForRawMode());
  // Three report lines and 20 font lines fill the first screen.
  EXPECT_NE(run.output().find("7039"), std::string::npos);
  EXPECT_EQ(run.output().find("703C"), std::string::npos);
  run.Send("\x1b");
  EXPECT_TRUE(ExitedWithZero(run.Wait()));
  EXPECT_EQ(Count(run.output(), kPrompt), 1u);
  EXPECT_EQ(run.output().find("703C"), std::string::npos);
  EXPECT_TRUE(run.SettingsRestored());
}

}  // namespace
}  // namespace velor
