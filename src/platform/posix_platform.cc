#include "platform/posix_platform.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <ctime>

#include "platform/locale.h"
#include "platform/posix_detail.h"

namespace velor {

using posix::HostDirectoryOf;
using posix::kOutputBufferLimit;

namespace {

std::string HostWorkingDirectory() {
  char buffer[PATH_MAX];
  if (::getcwd(buffer, sizeof buffer) != nullptr) return buffer;
  return "/";
}

// A standard descriptor that is closed would be taken by the next file the
// program opens (the settings file, say), and console output or the fatal
// report would land in it. Each closed one gets /dev/null. Returns whether
// standard output was closed.
bool OpenClosedStandardDescriptors() {
  bool outputClosed = false;
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    if (fd == 1) outputClosed = true;
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
  return outputClosed;
}

}  // namespace

int StatusFromErrno(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return kStatusAccessDenied;
    case EEXIST:
      return kStatusFileExists;
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
      return kStatusNotFound;
    case EMFILE:
    case ENFILE:
      return kStatusTooManyFiles;
    case ENOMEM:
      return kStatusNoMemory;
    default:
      return kStatusOtherBase + error;
  }
}

PosixPlatform::PosixPlatform() : PosixPlatform(HostWorkingDirectory()) {}

PosixPlatform::PosixPlatform(const std::string& workingDirectory)
    : view_(workingDirectory),
      keys_(0),
      console_(std::make_unique<Output>()),
      device_(std::make_unique<Output>()) {
  // The reading ahead keeps a processor for the program itself.
  const unsigned processors = UsableProcessors();
  readAheadThreads_ = processors > 1 ? std::min(processors - 1, 3u) : 0;
  // Before any file is opened. A run without standard output still fails.
  console_->closed = OpenClosedStandardDescriptors();
  // A closed pipe must show as a failed write, not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  const bool utf8 = LocaleIsUtf8();
  host_utf8_ = utf8;
  console_->fd = 1;
  console_->terminal = ::isatty(1) == 1;
  console_->localeUtf8 = utf8;
  console_->utf8 = console_->terminal && utf8;
  tty_fd_ = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  device_->fd = tty_fd_ >= 0 ? tty_fd_ : 2;
  device_->terminal = ::isatty(device_->fd) == 1;
  device_->localeUtf8 = utf8;
  device_->utf8 = device_->terminal && utf8;
  share_line_ = console_->terminal && device_->terminal;
  console_->pending.reserve(kOutputBufferLimit + 1024);
}

PosixPlatform::~PosixPlatform() {
  FlushConsole();
  if (tty_fd_ >= 0) ::close(tty_fd_);
}

int PosixPlatform::HostFileOf(std::string_view path, std::string& host) {
  // A NUL ends the name; blanks around it are not part of it.
  const std::size_t nul = path.find('\0');
  if (nul != std::string_view::npos) path = path.substr(0, nul);
  while (!path.empty() && path.front() == ' ') path.remove_prefix(1);
  while (!path.empty() && path.back() == ' ') path.remove_suffix(1);
  if (path.empty()) return kStatusNotFound;
  return view_.Resolve(path, host);
}

int PosixPlatform::HostPath(std::string_view path, std::string& hostPath) {
  return HostFileOf(path, hostPath);
}

bool PosixPlatform::HostTextIsUtf8() { return host_utf8_; }

std::string PosixPlatform::ProgramPath() {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return std::string();
  buffer[n] = '\0';
  char real[PATH_MAX];
  const char* host = ::realpath(buffer, real) != nullptr ? real : buffer;
  return view_.DosPathOf(host);
}

namespace {

bool Exists(const std::string& hostPath) {
  struct stat st;
  return ::lstat(hostPath.c_str(), &st) == 0;
}

// The user's home directory, without a final "/": $HOME, else the user
// database's. Empty when there is none.
std::string HomeDirectory() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') {
    const passwd* user = ::getpwuid(::geteuid());
    home = user != nullptr ? user->pw_dir : nullptr;
  }
  if (home == nullptr || home[0] != '/') return std::string();
  std::string path = home;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path == "/" ? std::string() : path;
}

// The user's directory for settings: $XDG_CONFIG_HOME when it is an
// absolute path, else .config in the home directory. Empty when there is
// no home directory.
std::string ConfigHome() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return config;
  const std::string home = HomeDirectory();
  return home.empty() ? home : home + "/.config";
}

}  // namespace

std::string PosixPlatform::SettingsDirectory(std::string_view programDirectory,
                                             std::string_view fileName) {
  std::string file;
  std::string dosFile(programDirectory);
  dosFile.append(fileName);
  if (HostFileOf(dosFile, file) != kStatusOk) return std::string(programDirectory);
  // An installed copy (<prefix>/bin/velor with <prefix>/share/velor/VELOR.DAT
  // and no VELOR.DAT of its own) keeps its settings in the user's settings
  // directory, however writable its bin directory is. Any other copy keeps
  // them beside it wherever it can: a portable copy keeps its own.
  const std::string bin = HostDirectoryOf(file);
  const bool installed =
      !Exists(bin + "/VELOR.DAT") && Exists(HostDirectoryOf(bin) + "/share/velor/VELOR.DAT");
  if (!installed && (Exists(file) || ::access(bin.c_str(), W_OK | X_OK) == 0)) {
    return std::string(programDirectory);
  }
  const std::string base = ConfigHome();
  if (base.empty()) return std::string(programDirectory);
  const std::string directory = base + "/velor";
  ::mkdir(base.c_str(), 0700);
  ::mkdir(directory.c_str(), 0700);
  // Both may be new: the listings of the directories that hold them are
  // dropped, so that the DOS view finds them (a listing of the home
  // directory may be held from the command line already).
  view_.Changed(base);
  view_.Changed(directory);
  std::string dos = view_.DosPathOf(directory);
  if (dos.empty() || dos.back() != '\\') dos += '\\';
  return dos;
}

std::string PosixPlatform::ExpandHome(std::string_view path) {
  if (path.empty() || path[0] != '~' || (path.size() > 1 && path[1] != '/')) {
    return std::string(path);
  }
  const std::string home = HomeDirectory();
  if (home.empty()) return std::string(path);
  return home + std::string(path.substr(1));
}

std::string PosixPlatform::DataDirectory(std::string_view programDirectory,
                                         std::string_view fileName) {
  std::string file;
  std::string dosFile(programDirectory);
  dosFile.append(fileName);
  if (HostFileOf(dosFile, file) != kStatusOk || Exists(file)) {
    return std::string(programDirectory);
  }
  // <prefix>/bin/velor finds its data in <prefix>/share/velor.
  const std::string bin = HostDirectoryOf(file);
  const std::string shared = HostDirectoryOf(bin) + "/share/velor";
  if (!Exists(shared + "/" + std::string(fileName))) return std::string(programDirectory);
  std::string dos = view_.DosPathOf(shared);
  if (dos.empty() || dos.back() != '\\') dos += '\\';
  return dos;
}

std::vector<std::string> PosixPlatform::DataPlaces(std::string_view programDirectory,
                                                   std::string_view fileName) {
  std::vector<std::string> places{std::string(programDirectory)};
  std::string file;
  std::string dosFile(programDirectory);
  dosFile.append(fileName);
  if (HostFileOf(dosFile, file) != kStatusOk) return places;
  std::string dos = view_.DosPathOf(HostDirectoryOf(HostDirectoryOf(file)) + "/share/velor");
  if (dos.empty() || dos.back() != '\\') dos += '\\';
  places.push_back(dos);
  return places;
}

void PosixPlatform::GetDate(int& year, int& month, int& day) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  year = local.tm_year + 1900;
  month = local.tm_mon + 1;
  day = local.tm_mday;
}

void* PosixPlatform::AllocateTable(std::size_t bytes, int& status) {
  void* table = std::malloc(bytes == 0 ? 1 : bytes);
  status = table != nullptr ? kStatusOk : kStatusNoMemory;
  return table;
}

void PosixPlatform::FreeTable(void* table) { std::free(table); }

}  // namespace velor
