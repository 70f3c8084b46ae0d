// TestPlatform is the real POSIX platform with the parts a test must
// control replaced: both console channels are captured, console lines and
// keys come from a script, the date is fixed, and table requests can be
// refused. Files and directories are real, seen from a working directory of
// the test's choosing, so a whole run can be driven in a temporary directory.
#ifndef VELOR_TESTS_SUPPORT_TEST_PLATFORM_H_
#define VELOR_TESTS_SUPPORT_TEST_PLATFORM_H_

#include <deque>
#include <set>
#include <string>

#include "platform/posix_platform.h"

namespace velor::testing {

class TestPlatform : public PosixPlatform {
 public:
  explicit TestPlatform(const std::string& workingDirectory = "/tmp");

  int WriteConsole(Channel channel, std::string_view bytes) override;
  // Record text is captured like any other bytes, and also on its own.
  int WriteConsoleText(Channel channel, std::string_view bytes, TextSet set) override;
  bool IsTerminal(Channel) override { return terminal; }
  int TerminalColumns(Channel) override { return columns; }
  void SetUtf8Output(bool on) override { utf8Output = on; }
  // The settings file and the database stay beside the program.
  std::string SettingsDirectory(std::string_view programDirectory, std::string_view) override {
    return std::string(programDirectory);
  }
  std::string DataDirectory(std::string_view programDirectory, std::string_view) override {
    return std::string(programDirectory);
  }
  bool ChannelsShareLine() override { return shareLine; }
  int FlushConsole() override { return kStatusOk; }
  int ReadConsoleLine(std::string& line) override;
  int ReadKeyByte() override;
  void WriteStandardError(std::string_view bytes) override { standardError += bytes; }
  std::string ProgramPath() override;
  void GetDate(int& year, int& month, int& day) override;
  void* AllocateTable(std::size_t bytes, int& status) override;

  // Captured output.
  std::string console;  // standard output
  std::string device;   // console device (when not shared)
  std::string standardError;
  // Everything written to either channel, in order.
  std::string both;
  // The record texts among it.
  std::string text;

  // The console is a screen of `columns` columns unless `terminal` is false
  // (output redirected: no pauses).
  bool terminal = true;
  int columns = 80;
  bool utf8Output = false;

  // Scripted input: lines for console reads, bytes for keys. An empty
  // script is the end of the input.
  std::deque<std::string> lines;
  std::string keys;

  bool shareLine = false;
  int failWritesWith = 0;                        // nonzero: every console write fails with it
  std::string programPath = "C:\\VELOR\\VELOR";  // empty: the real path
  int year = 2026, month = 12, day = 22;
  // Table requests (counted from 1) to refuse, and the status they give.
  std::set<int> refuseTables;
  int refuseStatus = kStatusNoMemory;
  int tableRequests = 0;
};

}  // namespace velor::testing

#endif  // VELOR_TESTS_SUPPORT_TEST_PLATFORM_H_
