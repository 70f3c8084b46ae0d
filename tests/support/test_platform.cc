/*
 * Replaces the console, keyboard, date and table calls of the POSIX platform with public fields
 * that a test fills beforehand and reads afterwards. Record text passes through WriteConsole too,
 * so forced failures and capture work alike for both kinds of output.
 */
#include "support/test_platform.h"

#include "platform/console_text.h"

namespace velor::testing {

TestPlatform::TestPlatform(const std::string& workingDirectory) : PosixPlatform(workingDirectory) {}

int TestPlatform::WriteConsole(Channel channel, std::string_view bytes) {
  // Fails before anything is captured, so the strings hold only writes that succeeded.
  if (failWritesWith != 0) return failWritesWith;
  if (channel == Channel::kConsole || shareLine) {
    console += bytes;
  } else {
    device += bytes;
  }
  both += bytes;
  return kStatusOk;
}

int TestPlatform::WriteConsoleText(Channel channel, std::string_view bytes, TextSet set) {
  // GeoWorks text reaches a file or pipe of code page bytes as the nearest
  // code page characters, as the real platform writes it in the C locale.
  std::string converted;
  if (set == TextSet::kGeos) {
    AppendTextAsCp437(converted, bytes, set, false);
    // `bytes` now views `converted`, which therefore has to live outside this block.
    bytes = converted;
  }
  const int status = WriteConsole(channel, bytes);
  if (status == kStatusOk) text += bytes;
  return status;
}

int TestPlatform::ReadConsoleLine(std::string& line) {
  if (lines.empty()) return kStatusEndOfFile;
  line = lines.front();
  lines.pop_front();
  return kStatusOk;
}

int TestPlatform::ReadKeyByte() {
  if (keys.empty()) return -1;
  // Unsigned, so that a scripted byte 0xFF gives 255 and not the -1 of an empty script.
  const auto byte = static_cast<unsigned char>(keys.front());
  keys.erase(0, 1);
  return byte;
}

std::string TestPlatform::ProgramPath() {
  return programPath.empty() ? PosixPlatform::ProgramPath() : programPath;
}

void TestPlatform::GetDate(int& y, int& m, int& d) {
  y = year;
  m = month;
  d = day;
}

void* TestPlatform::AllocateTable(std::size_t bytes, int& status) {
  // Counted before the check, so the first request is 1 and refused requests count too.
  ++tableRequests;
  if (refuseTables.count(tableRequests) != 0) {
    status = refuseStatus;
    return nullptr;
  }
  return PosixPlatform::AllocateTable(bytes, status);
}

}  // namespace velor::testing
