#include "platform/posix_platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <ctime>

#include "platform/code_page.h"

namespace velor {

namespace {

constexpr std::size_t kOutputBufferLimit = 64 * 1024;

std::string HostWorkingDirectory() {
  char buffer[PATH_MAX];
  if (::getcwd(buffer, sizeof buffer) != nullptr) return buffer;
  return "/";
}

// Writes all of `bytes` to `fd`; 0 or the status of the failure.
int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return StatusFromErrno(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return kStatusOk;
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

// A console channel: where it goes, whether it is a terminal (written at
// once) or a file or pipe (collected), and whether its bytes are converted
// to UTF-8 for the terminal.
struct PosixPlatform::Output {
  int fd = -1;
  bool terminal = false;
  bool utf8 = false;
  std::string pending;
  std::string converted;
};

PosixPlatform::PosixPlatform() : PosixPlatform(HostWorkingDirectory()) {}

PosixPlatform::PosixPlatform(const std::string& workingDirectory)
    : view_(workingDirectory),
      keys_(0),
      console_(std::make_unique<Output>()),
      device_(std::make_unique<Output>()) {
  // A closed pipe must show as a failed write, not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  const bool utf8 = LocaleIsUtf8();
  console_->fd = 1;
  console_->terminal = ::isatty(1) == 1;
  console_->utf8 = console_->terminal && utf8;
  tty_fd_ = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  device_->fd = tty_fd_ >= 0 ? tty_fd_ : 2;
  device_->terminal = ::isatty(device_->fd) == 1;
  device_->utf8 = device_->terminal && utf8;
  share_line_ = console_->terminal && device_->terminal;
  console_->pending.reserve(kOutputBufferLimit + 1024);
}

PosixPlatform::~PosixPlatform() {
  FlushConsole();
  if (tty_fd_ >= 0) ::close(tty_fd_);
}

int PosixPlatform::FlushOutput(Output& out) {
  if (out.pending.empty()) return kStatusOk;
  const int status = WriteAll(out.fd, out.pending);
  out.pending.clear();
  return status;
}

int PosixPlatform::WriteTo(Output& out, std::string_view bytes) {
  std::string_view data = bytes;
  if (out.utf8) {
    out.converted.clear();
    AppendCp437AsUtf8(out.converted, bytes);
    data = out.converted;
  }
  if (out.terminal) return WriteAll(out.fd, data);
  out.pending.append(data);
  if (out.pending.size() >= kOutputBufferLimit) return FlushOutput(out);
  return kStatusOk;
}

int PosixPlatform::WriteConsole(Channel channel, std::string_view bytes) {
  Output& out = channel == Channel::kConsole ? *console_ : *device_;
  Output& other = channel == Channel::kConsole ? *device_ : *console_;
  // Whatever waits for the other channel goes first, so that the order of
  // the two channels is the order of the writes.
  const int flushed = FlushOutput(other);
  const int status = WriteTo(out, bytes);
  return status != kStatusOk ? status : flushed;
}

bool PosixPlatform::ChannelsShareLine() { return share_line_; }

int PosixPlatform::FlushConsole() {
  const int a = FlushOutput(*console_);
  const int b = FlushOutput(*device_);
  return a != kStatusOk ? a : b;
}

int PosixPlatform::ReadConsoleLine(std::string& line) {
  FlushConsole();
  return keys_.ReadLine(line);
}

int PosixPlatform::ReadKeyByte() {
  FlushConsole();
  return keys_.ReadKeyByte();
}

void PosixPlatform::WriteStandardError(std::string_view bytes) {
  FlushOutput(*console_);
  if (device_->fd == 2) FlushOutput(*device_);
  WriteAll(2, bytes);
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

int PosixPlatform::OpenFile(std::string_view path, OpenStatus status, Access access, int& handle) {
  std::string host;
  const int resolved = HostFileOf(path, host);
  if (resolved != kStatusOk) return resolved;

  // Only regular files are opened: a directory or a device is no file of
  // the program's, and reading a FIFO would wait for a writer for ever.
  // O_NONBLOCK keeps the open itself from waiting should the name become a
  // FIFO after the look at it; the check is repeated on what was opened.
  struct stat st;
  if (::stat(host.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return kStatusAccessDenied;
  int flags = O_CLOEXEC | O_NONBLOCK;
  switch (access) {
    case Access::kRead:
      flags |= O_RDONLY;
      break;
    case Access::kWrite:
      flags |= O_WRONLY;
      break;
    case Access::kReadWrite:
      flags |= O_RDWR;
      break;
  }
  if (status == OpenStatus::kNew) flags |= O_CREAT | O_EXCL;
  if (status == OpenStatus::kUnknown) flags |= O_CREAT;
  int fd;
  do {
    fd = ::open(host.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return StatusFromErrno(errno);
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return kStatusAccessDenied;
  }
  // Reads and writes block as usual; none of the other status flags is used.
  ::fcntl(fd, F_SETFL, 0);
  // A file that may have been created or changed is listed afresh.
  if (status != OpenStatus::kOld || access != Access::kRead) view_.Changed(host);
  handle = fd;
  return kStatusOk;
}

int PosixPlatform::ReadFile(int handle, void* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  auto* out = static_cast<char*>(buffer);
  while (got < size) {
    const ssize_t n = ::read(handle, out + got, size - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return StatusFromErrno(errno);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return kStatusOk;
}

int PosixPlatform::WriteFile(int handle, const void* data, std::size_t size) {
  return WriteAll(handle, std::string_view(static_cast<const char*>(data), size));
}

int PosixPlatform::SeekFile(int handle, std::int64_t offset) {
  if (::lseek(handle, static_cast<off_t>(offset), SEEK_SET) < 0) {
    return StatusFromErrno(errno);
  }
  return kStatusOk;
}

int PosixPlatform::FileSize(int handle, std::uint64_t& size) {
  struct stat info;
  if (::fstat(handle, &info) != 0) return StatusFromErrno(errno);
  size = static_cast<std::uint64_t>(info.st_size);
  return kStatusOk;
}

int PosixPlatform::TruncateFile(int handle) {
  const off_t here = ::lseek(handle, 0, SEEK_CUR);
  if (here < 0) return StatusFromErrno(errno);
  if (::ftruncate(handle, here) != 0) return StatusFromErrno(errno);
  return kStatusOk;
}

int PosixPlatform::CloseFile(int handle) {
  if (::close(handle) != 0 && errno != EINTR) return StatusFromErrno(errno);
  return kStatusOk;
}

int PosixPlatform::RenameFile(std::string_view from, std::string_view to) {
  std::string hostFrom;
  std::string hostTo;
  int status = HostFileOf(from, hostFrom);
  if (status == kStatusOk) status = HostFileOf(to, hostTo);
  if (status != kStatusOk) return status;
  // A link keeps leading to the file: the file it names is replaced.
  struct stat st;
  char real[PATH_MAX];
  if (::lstat(hostTo.c_str(), &st) == 0 && S_ISLNK(st.st_mode) &&
      ::realpath(hostTo.c_str(), real) != nullptr) {
    hostTo = real;
  }
  const int result =
      ::rename(hostFrom.c_str(), hostTo.c_str()) == 0 ? kStatusOk : StatusFromErrno(errno);
  view_.Changed(hostFrom);
  view_.Changed(hostTo);
  return result;
}

int PosixPlatform::RemoveFile(std::string_view path) {
  std::string host;
  const int resolved = HostFileOf(path, host);
  if (resolved != kStatusOk) return resolved;
  const int result = ::unlink(host.c_str()) == 0 ? kStatusOk : StatusFromErrno(errno);
  view_.Changed(host);
  return result;
}

int PosixPlatform::FindFirst(std::string_view pattern, FindRecord& record) {
  return view_.FindFirst(pattern, record);
}

int PosixPlatform::FindNext(FindRecord& record) { return view_.FindNext(record); }

int PosixPlatform::DirectoryIdentity(std::string_view path, DirIdentity& identity) {
  return view_.DirectoryIdentity(path, identity);
}

void PosixPlatform::GetCurrentDirectory(std::string& drive, std::string& directory) {
  view_.GetCurrentDirectory(drive, directory);
}

bool PosixPlatform::HostRootHasEntry(std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos) {
    return false;
  }
  std::string path(1, '/');
  path.append(name);
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

std::string PosixPlatform::ProgramPath() {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return std::string();
  buffer[n] = '\0';
  char real[PATH_MAX];
  const char* host = ::realpath(buffer, real) != nullptr ? real : buffer;
  return view_.DosPathOf(host);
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
