// RunProgram on Windows: the program starts detached from every console,
// with pipes for its three standard handles. The program path and the
// working directory are UTF-8; the arguments are code page 437 text, as the
// program spells the wide command line it gets.
#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/dos_names.h"
#include "support/process.h"

namespace velor::testing {

namespace {

std::wstring WideFromUtf8(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  const int n =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) {
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  }
  return out;
}

std::wstring WideFromCp437(const std::string& text) {
  const std::u16string wide = dosnames::Utf16FromCp437(text);
  return std::wstring(wide.begin(), wide.end());
}

// One argument quoted so that CommandLineToArgvW (and the C runtime) give
// it back unchanged: backslashes are doubled only before a quote.
void AppendQuoted(std::wstring& commandLine, const std::wstring& argument) {
  if (!commandLine.empty()) commandLine += L' ';
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    commandLine += argument;
    return;
  }
  commandLine += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    commandLine.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    commandLine += c;
  }
  commandLine.append(2 * backslashes, L'\\');
  commandLine += L'"';
}

// Reads a pipe to its end.
void Drain(HANDLE pipe, std::string& into) {
  char buffer[65536];
  DWORD got = 0;
  while (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    into.append(buffer, got);
  }
}

// A pipe whose `child` end the program inherits and whose other end stays
// with the test.
bool MakePipe(HANDLE& read, HANDLE& write, bool childReads) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  if (!::CreatePipe(&read, &write, &inherit, 1 << 20)) return false;
  return ::SetHandleInformation(childReads ? write : read, HANDLE_FLAG_INHERIT, 0) != 0;
}

void Close(HANDLE& handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  handle = nullptr;
}

}  // namespace

bool CanBecomeNobody() { return false; }

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& directory, const std::string& input,
                         StandardOutput output, bool /*unprivileged*/) {
  ProgramResult outcome;
  if (output == StandardOutput::kFullDisk) {
    outcome.standardError = "Windows has no full disk to write to";
    return outcome;
  }
  HANDLE inRead = nullptr, inWrite = nullptr, outRead = nullptr, outWrite = nullptr,
         errRead = nullptr, errWrite = nullptr;
  const auto closeAll = [&] {
    for (HANDLE* h : {&inRead, &inWrite, &outRead, &outWrite, &errRead, &errWrite}) Close(*h);
  };
  if (!MakePipe(inRead, inWrite, true) || !MakePipe(outRead, outWrite, false) ||
      !MakePipe(errRead, errWrite, false)) {
    closeAll();
    return outcome;
  }
  // The input is small enough for the pipe to hold it whole.
  DWORD written = 0;
  if (!input.empty() &&
      (!::WriteFile(inWrite, input.data(), static_cast<DWORD>(input.size()), &written, nullptr) ||
       written != input.size())) {
    closeAll();
    return outcome;
  }
  Close(inWrite);
  // Nobody is left to read a closed pipe: every write to it fails.
  if (output == StandardOutput::kClosedPipe) Close(outRead);

  const std::wstring path = WideFromUtf8(program);
  std::wstring commandLine;
  AppendQuoted(commandLine, path);
  for (const std::string& argument : arguments) AppendQuoted(commandLine, WideFromCp437(argument));
  const std::wstring workingDirectory = WideFromUtf8(directory);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inRead;
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS,
                        nullptr, workingDirectory.c_str(), &startup, &process)) {
    outcome.standardError = "CreateProcessW failed: " + std::to_string(::GetLastError());
    closeAll();
    return outcome;
  }
  ::CloseHandle(process.hThread);
  Close(inRead);
  Close(outWrite);
  Close(errWrite);

  std::thread outReader;
  if (outRead != nullptr) outReader = std::thread(Drain, outRead, std::ref(outcome.standardOutput));
  std::thread errReader(Drain, errRead, std::ref(outcome.standardError));
  if (::WaitForSingleObject(process.hProcess, 20000) != WAIT_OBJECT_0) {
    ::TerminateProcess(process.hProcess, 1);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    outcome.timedOut = true;
  }
  if (outReader.joinable()) outReader.join();
  errReader.join();
  DWORD code = 0;
  if (!outcome.timedOut && ::GetExitCodeProcess(process.hProcess, &code)) {
    outcome.exitStatus = static_cast<int>(code);
  }
  ::CloseHandle(process.hProcess);
  closeAll();
  return outcome;
}

}  // namespace velor::testing
