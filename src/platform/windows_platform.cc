#include "platform/windows_platform.h"

// The start of the Windows platform and its places: the console handles it
// finds, the settings and data directories, the home directory and the
// program's own path.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "base/char_sets.h"
#include "platform/dos_names.h"
#include "platform/windows_detail.h"

namespace velor {

using namespace win;

WindowsPlatform::WindowsPlatform() : impl_(std::make_unique<Impl>()) {
  Impl& p = *impl_;
  p.console.handle = ::GetStdHandle(STD_OUTPUT_HANDLE);
  p.console.console = IsConsoleHandle(p.console.handle);
  p.errorHandle = ::GetStdHandle(STD_ERROR_HANDLE);
  p.conout = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (p.conout != INVALID_HANDLE_VALUE && IsConsoleHandle(p.conout)) {
    p.device.handle = p.conout;
    p.device.console = true;
  } else {
    if (p.conout != INVALID_HANDLE_VALUE) ::CloseHandle(p.conout);
    p.conout = INVALID_HANDLE_VALUE;
    p.device.handle = p.errorHandle;
    p.device.console = IsConsoleHandle(p.errorHandle);
  }
  p.shareLine = p.console.console && p.device.console;
  p.input = ::GetStdHandle(STD_INPUT_HANDLE);
  // A redirected standard input (even the NUL device, which is a character
  // device too) has no console mode.
  p.inputConsole = IsConsoleHandle(p.input);
  p.console.pending.reserve(kOutputBufferLimit + 1024);
  // The reading ahead keeps a processor for the program itself.
  const unsigned processors = UsableProcessors();
  p.readAheadThreads = processors > 1 ? std::min(processors - 1, 3u) : 0;
}

WindowsPlatform::~WindowsPlatform() {
  FlushConsole();
  // The readers end, and close what they opened, before the files do.
  impl_->readAhead.reset();
  for (HANDLE h : impl_->files) {
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  }
  if (impl_->conout != INVALID_HANDLE_VALUE) ::CloseHandle(impl_->conout);
}

bool WindowsPlatform::DirectoryWritable(const std::wstring& directory) {
  std::wstring probe = directory;
  AppendComponent(probe, L"VELOR.~WR");
  // Creating a file is the real test, since attributes do not show what the access rights permit.
  // CREATE_NEW cannot harm an existing file, and the probe disappears when its handle is closed.
  HANDLE h = ::CreateFileW(Extended(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    ::CloseHandle(h);
    return true;
  }
  // The name being taken already, for example by a second instance probing at this moment, counts
  // as writable.
  return ::GetLastError() == ERROR_FILE_EXISTS;
}

std::wstring WindowsPlatform::SettingsFallbackDirectory() {
  wchar_t buffer[MAX_PATH];
  const DWORD n = ::GetEnvironmentVariableW(L"APPDATA", buffer, MAX_PATH);
  // When the value does not fit, the call returns the size it needs, and the buffer holds nothing
  // usable.
  if (n == 0 || n >= MAX_PATH) return {};
  std::wstring directory(buffer, n);
  AppendComponent(directory, L"velor");
  return directory;
}

int WindowsPlatform::HostPath(std::string_view path, std::string& hostPath) {
  std::wstring host;
  const int status = ResolveDosPath(path, host);
  if (status != kStatusOk) return status;
  // The path is brought to its long names first, so the result reads as Windows shows it even if
  // the caller used short ones.
  hostPath = dosnames::Utf8FromUtf16(Utf16(LongPath(host)));
  return kStatusOk;
}

std::string WindowsPlatform::ProgramPath() {
  std::wstring module(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, module.data(), static_cast<DWORD>(module.size()));
    if (n == 0) return std::string();
    // A path that does not fit is cut off and n equals the buffer's size, so the buffer doubles,
    // from 260 to 520 and so on, until there is room.
    if (n < module.size()) {
      module.resize(n);
      break;
    }
    module.resize(module.size() * 2);
  }
  return DosPathOfHost(module);
}

std::string WindowsPlatform::SettingsDirectory(std::string_view programDirectory,
                                               std::string_view fileName) {
  // The name is appended directly, so programDirectory has to end in a separator already.
  std::string dosFile(programDirectory);
  dosFile.append(fileName);
  std::wstring file;
  if (ResolveDosPath(dosFile, file) != kStatusOk) return std::string(programDirectory);
  std::wstring directory;
  std::wstring name;
  SplitPath(file, directory, name);
  // A settings file beside the program is used wherever it can be: a
  // portable copy keeps its own.
  if (Exists(file) || DirectoryWritable(directory)) return std::string(programDirectory);
  const std::wstring fallback = SettingsFallbackDirectory();
  if (fallback.empty()) return std::string(programDirectory);
  std::wstring parent;
  // CreateDirectoryW makes one level at a time, so the parent comes first. The results are not
  // looked at, because a directory that exists already is reported as a failure too.
  SplitPath(fallback, parent, name);
  ::CreateDirectoryW(Extended(parent).c_str(), nullptr);
  ::CreateDirectoryW(Extended(fallback).c_str(), nullptr);
  std::string dos = DosPathOfHost(fallback);
  if (dos.empty() || dos.back() != '\\') dos += '\\';
  return dos;
}

std::string WindowsPlatform::ExpandHome(std::string_view path) {
  // "~" alone and "~" before a separator are expanded; a name such as "~TEMP.TXT" is left as it
  // is.
  if (path.empty() || path[0] != '~' || (path.size() > 1 && path[1] != '/' && path[1] != '\\')) {
    return std::string(path);
  }
  wchar_t buffer[MAX_PATH];
  const DWORD n = ::GetEnvironmentVariableW(L"USERPROFILE", buffer, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return std::string(path);
  return DosPathOfHost(std::wstring(buffer, n)) + std::string(path.substr(1));
}

std::string WindowsPlatform::DataDirectory(std::string_view programDirectory, std::string_view) {
  // The font database ships beside the program.
  return std::string(programDirectory);
}

void WindowsPlatform::GetDate(int& year, int& month, int& day) {
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  year = now.wYear;
  month = now.wMonth;
  day = now.wDay;
}

void* WindowsPlatform::AllocateTable(std::size_t bytes, int& status) {
  // malloc(0) may return null, which would look like a lack of memory, so at least one byte is
  // requested. The table's content is not initialised.
  void* table = std::malloc(bytes == 0 ? 1 : bytes);
  status = table != nullptr ? kStatusOk : kStatusNoMemory;
  return table;
}

void WindowsPlatform::FreeTable(void* table) { std::free(table); }

std::vector<std::string> WindowsArguments() {
  std::vector<std::string> arguments;
  int count = 0;
  LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (argv == nullptr) return arguments;
  // Starts at 1 to leave out the program's own name. An argument that code page 437 can spell is
  // passed on unchanged; another that names an existing file becomes its DOS path, built from
  // aliases; the rest is spelt with '|' for the characters that are lacking.
  for (int i = 1; i < count; ++i) {
    const std::wstring argument = argv[i];
    std::string spelled;
    if (dosnames::Cp437FromUtf16(Utf16(argument), spelled)) {
      arguments.push_back(std::move(spelled));
      continue;
    }
    std::wstring full;
    if (FullPath(argument, full) && Exists(full)) {
      std::string dos = DosPathOfHost(full);
      // DosPathOfHost drops a trailing separator, so it is put back when the argument had one. The
      // argument cannot be empty here, since FullPath fails for an empty path.
      if (IsSeparator(argument.back()) && !dos.empty() && dos.back() != '\\') dos += '\\';
      arguments.push_back(std::move(dos));
      continue;
    }
    arguments.push_back(Cp437Or(argument, '|'));
  }
  ::LocalFree(argv);
  return arguments;
}

}  // namespace velor
