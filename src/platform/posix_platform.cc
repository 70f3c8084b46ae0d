#include "platform/posix_platform.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include "base/char_sets.h"
#include "platform/console_text.h"
#include "platform/locale.h"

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
// to UTF-8. With plainLines (UTF-8 asked for a file or pipe) CR LF becomes
// LF and blanks at the end of a line are left out (PlainLines).
struct PosixPlatform::Output {
  int fd = -1;
  bool terminal = false;
  bool closed = false;  // the descriptor was closed when the program started
  bool localeUtf8 = false;
  bool utf8 = false;
  bool plainLines = false;
  PlainLines plain;
  std::string pending;
  std::string converted;
  std::string cp437;
};

namespace {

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

int PosixPlatform::FlushOutput(Output& out) {
  if (out.pending.empty()) return kStatusOk;
  const int status = WriteAll(out.fd, out.pending);
  out.pending.clear();
  return status;
}

int PosixPlatform::WriteTo(Output& out, std::string_view bytes, bool text, TextSet set) {
  if (out.closed) return StatusFromErrno(EBADF);
  std::string_view data = bytes;
  // Control bytes of a text show as characters wherever the output is for
  // reading: on a terminal and in UTF-8 output.
  if (out.utf8) {
    out.converted.clear();
    if (text) {
      AppendTextAsUtf8(out.converted, bytes, set);
    } else {
      AppendCp437AsUtf8(out.converted, bytes);
    }
    data = out.converted;
  } else if (text) {
    if (set == TextSet::kGeos || (set == TextSet::kHost && host_utf8_)) {
      out.cp437.clear();
      AppendTextAsCp437(out.cp437, bytes, set, host_utf8_);
      data = out.cp437;
    }
    if (out.terminal && HasControlBytes(data, set)) {
      out.converted.clear();
      AppendTextAsBytes(out.converted, data, set);
      data = out.converted;
    }
  }
  if (out.terminal) return WriteAll(out.fd, data);
  if (out.plainLines) {
    out.plain.Append(out.pending, data);
  } else {
    out.pending.append(data);
  }
  if (out.pending.size() >= kOutputBufferLimit) return FlushOutput(out);
  return kStatusOk;
}

int PosixPlatform::WriteChannel(Channel channel, std::string_view bytes, bool text, TextSet set) {
  Output& out = channel == Channel::kConsole ? *console_ : *device_;
  Output& other = channel == Channel::kConsole ? *device_ : *console_;
  // Whatever waits for the other channel goes first, so that the order of
  // the two channels is the order of the writes.
  const int flushed = FlushOutput(other);
  const int status = WriteTo(out, bytes, text, set);
  return status != kStatusOk ? status : flushed;
}

int PosixPlatform::WriteConsole(Channel channel, std::string_view bytes) {
  return WriteChannel(channel, bytes, false, TextSet::kOwn);
}

int PosixPlatform::WriteConsoleText(Channel channel, std::string_view bytes, TextSet set) {
  return WriteChannel(channel, bytes, true, set);
}

bool PosixPlatform::IsTerminal(Channel channel) {
  return (channel == Channel::kConsole ? *console_ : *device_).terminal;
}

int PosixPlatform::TerminalColumns(Channel channel) {
  const Output& out = channel == Channel::kConsole ? *console_ : *device_;
  winsize size{};
  if (out.terminal && ::ioctl(out.fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    return size.ws_col;
  }
  return 80;
}

void PosixPlatform::SetUtf8Output(bool on) {
  for (Output* out : {console_.get(), device_.get()}) {
    out->utf8 = on || (out->terminal && out->localeUtf8);
    out->plainLines = on && !out->terminal;
  }
}

std::string PosixPlatform::StatusText(int status) {
  // The named statuses have texts of their own; the others carry an errno.
  if (status <= kStatusOtherBase || status >= kStatusAccessDenied) return std::string();
  return std::strerror(status - kStatusOtherBase);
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

namespace {

// Handles of files held in memory by the reading ahead: the slot number
// above this base, far above any descriptor.
constexpr int kHeldHandleBase = 1 << 30;
// Files announced but not yet opened, besides the one being read.
constexpr std::size_t kReadAheadSlots = 8;

}  // namespace

void PosixPlatform::SetReadAheadThreads(unsigned threads) {
  readAheadThreads_ = threads;
  readAhead_.reset();
  aheadDirectory_.reset();
  aheadSearchFd_ = -1;
}

void PosixPlatform::ExpectRead(std::string_view path) {
  if (readAheadThreads_ == 0) return;
  // Only a regular file of the directory being searched, as its listing
  // has just shown it, is read ahead; anything else is opened as usual.
  // The file the search has just delivered needs no resolution.
  std::string_view directory;
  std::string_view name;
  int directoryFd = view_.DeliveredFile(path, directory, name);
  if (directoryFd < 0) {
    std::string& host = aheadHost_;
    if (HostFileOf(path, host) != kStatusOk || !view_.KnownRegularFile(host)) return;
    std::size_t nameOffset = 0;
    directoryFd = view_.SearchDirectoryOf(host, nameOffset);
    if (directoryFd < 0) return;
    // The root directory is "/", every other one has no final "/".
    directory = std::string_view(host).substr(0, nameOffset == 1 ? 1 : nameOffset - 1);
    name = std::string_view(host).substr(nameOffset);
  }
  // The search's descriptor is closed when the search moves on; the files
  // still to be read keep a duplicate of it.
  if (aheadDirectory_ == nullptr || directoryFd != aheadSearchFd_ ||
      aheadDirectoryPath_ != directory) {
    int copy = ::fcntl(directoryFd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0 && errno == EMFILE && readAhead_ != nullptr) {
      // The files still to be read hold the descriptors: they are read in
      // their turn instead.
      ReleaseReadAheadDescriptors();
      copy = ::fcntl(directoryFd, F_DUPFD_CLOEXEC, 0);
    }
    if (copy < 0) return;
    aheadDirectory_ = std::make_shared<ReadAhead::Directory>(copy);
    aheadSearchFd_ = directoryFd;
    aheadDirectoryPath_.assign(directory);
  }
  if (readAhead_ == nullptr) {
    readAhead_ = std::make_unique<ReadAhead>(readAheadThreads_, kReadAheadSlots);
    readAhead_->SetDigester(digester_);
    heldPositions_.assign(kReadAheadSlots, 0);
  }
  readAhead_->Announce(aheadDirectory_, name, path);
}

void PosixPlatform::ReleaseReadAheadDescriptors() {
  readAhead_->ReleaseDescriptors();
  aheadDirectory_.reset();
  aheadSearchFd_ = -1;
}

int PosixPlatform::HeldSlot(int handle) const {
  if (readAhead_ == nullptr || handle < kHeldHandleBase) return -1;
  const int slot = handle - kHeldHandleBase;
  return static_cast<std::size_t>(slot) < heldPositions_.size() ? slot : -1;
}

int PosixPlatform::OpenReadAhead(int slot, int& handle) {
  ReadAhead::Result& found = readAhead_->ResultOf(slot);
  int status = kStatusOk;
  if (found.openError != 0) {
    status = StatusFromErrno(found.openError);
  } else if (!found.regular) {
    status = kStatusAccessDenied;
  } else if (found.data == nullptr) {
    // A large file: it was only opened, and is read as it goes.
    handle = found.fd;
    found.fd = -1;
    sizedHandle_ = handle;
    sizeAtOpen_ = found.size;
  } else {
    handle = kHeldHandleBase + slot;
    heldPositions_[static_cast<std::size_t>(slot)] = 0;
    return kStatusOk;
  }
  readAhead_->Release(slot);
  return status;
}

std::uint8_t* PosixPlatform::HeldContent(int handle, std::size_t& size, int& status) {
  const int slot = HeldSlot(handle);
  if (slot < 0) return Platform::HeldContent(handle, size, status);
  const ReadAhead::Result& found = readAhead_->ResultOf(slot);
  size = found.held;
  status = found.readError != 0 ? StatusFromErrno(found.readError) : kStatusOk;
  return found.data;
}

void PosixPlatform::SetContentDigester(ContentDigester digester) {
  digester_ = digester;
  if (readAhead_ != nullptr) readAhead_->SetDigester(digester);
}

const ContentDigest* PosixPlatform::HeldDigest(int handle) {
  const int slot = HeldSlot(handle);
  return slot >= 0 ? readAhead_->ResultOf(slot).digest : nullptr;
}

int PosixPlatform::OpenFile(std::string_view path, OpenStatus status, Access access, int& handle) {
  if (readAhead_ != nullptr && status == OpenStatus::kOld && access == Access::kRead) {
    const int slot = readAhead_->Take(path);
    // A file the reading ahead found no descriptor for is opened here,
    // with the descriptors the reading ahead holds given up first: finding
    // the file's host name may have to open its directory.
    if (slot >= 0 && readAhead_->ResultOf(slot).givenBack) {
      readAhead_->Release(slot);
      ReleaseReadAheadDescriptors();
    } else if (slot >= 0) {
      return OpenReadAhead(slot, handle);
    }
  }
  return OpenHostFile(path, status, access, handle, readAhead_ != nullptr);
}

int PosixPlatform::OpenHostFile(std::string_view path, OpenStatus status, Access access,
                                int& handle, bool mayRelease) {
  std::string& host = openHost_;
  const int resolved = HostFileOf(path, host);
  if (resolved != kStatusOk) return resolved;

  // Only regular files are opened: a directory or a device is no file of
  // the program's, and reading a FIFO would wait for a writer for ever.
  // O_NONBLOCK keeps the open itself from waiting should the name become a
  // FIFO after the look at it; the check is repeated on what was opened.
  // A file a directory listing has just shown to be a regular file is not
  // looked at again: the check on what was opened still holds.
  // A file of the directory being searched is reached by its name in the
  // open directory, without walking the whole path again. Files that may
  // be created or written go by their whole path.
  std::size_t nameOffset = 0;
  const int directoryFd = access == Access::kRead && status == OpenStatus::kOld
                              ? view_.SearchDirectoryOf(host, nameOffset)
                              : -1;
  const int at = directoryFd >= 0 ? directoryFd : AT_FDCWD;
  const char* const name = directoryFd >= 0 ? host.c_str() + nameOffset : host.c_str();
  struct stat st;
  const bool known = access == Access::kRead && view_.KnownRegularFile(host);
  if (!known && ::fstatat(at, name, &st, 0) == 0) {
    if (!S_ISREG(st.st_mode)) return kStatusAccessDenied;
    // A file its owner made write-protected is not written, also by the
    // superuser, whom the permission bits do not bind: they are the
    // owner's intent whoever runs.
    if (access != Access::kRead && (st.st_mode & S_IWUSR) == 0 && ::geteuid() == 0) {
      return kStatusAccessDenied;
    }
  }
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
  // A new file is never made through a link, not even a dangling one: it
  // would appear wherever the link points. An existing file is opened
  // first; only when there is none is it created, under its own name.
  if (status == OpenStatus::kNew) flags |= O_CREAT | O_EXCL | O_NOFOLLOW;
  int fd;
  do {
    fd = ::openat(at, name, flags, 0666);
  } while (fd < 0 && errno == EINTR);
  // Descriptors the reading ahead holds for files to come are given up
  // for the file wanted now. The name is found afresh: its directory may
  // not have been open to list for want of a descriptor either.
  if (fd < 0 && (errno == EMFILE || errno == ENFILE) && mayRelease) {
    ReleaseReadAheadDescriptors();
    return OpenHostFile(path, status, access, handle, false);
  }
  if (fd < 0 && errno == ENOENT && status == OpenStatus::kUnknown) {
    do {
      fd = ::open(host.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    } while (fd < 0 && errno == EINTR);
    // Something is there after all: a link that leads nowhere.
    if (fd < 0 && errno == EEXIST) return kStatusNotFound;
  }
  if (fd < 0) return StatusFromErrno(errno);
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return kStatusAccessDenied;
  }
  // Writes block as usual; none of the other status flags is used. (For
  // reading a regular file O_NONBLOCK changes nothing, so a read-only open
  // saves the call.)
  if (access != Access::kRead) ::fcntl(fd, F_SETFL, 0);
  // The size at the open answers FileSize until the file is written.
  sizedHandle_ = fd;
  sizeAtOpen_ = static_cast<std::uint64_t>(st.st_size);
  // A file that may have been created or changed is listed afresh.
  if (status != OpenStatus::kOld || access != Access::kRead) view_.Changed(host);
  handle = fd;
  return kStatusOk;
}

int PosixPlatform::ReadFile(int handle, void* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  if (const int slot = HeldSlot(handle); slot >= 0) {
    const ReadAhead::Result& found = readAhead_->ResultOf(slot);
    std::uint64_t& position = heldPositions_[static_cast<std::size_t>(slot)];
    if (position < found.held) {
      got = std::min<std::size_t>(size, found.held - static_cast<std::size_t>(position));
      std::memcpy(buffer, found.data + position, got);
      position += got;
    }
    // The read that failed ahead fails here, after the bytes before it.
    if (got < size && found.readError != 0 && position == found.held) {
      return StatusFromErrno(found.readError);
    }
    return kStatusOk;
  }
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
  // A file read ahead was opened for reading only.
  if (HeldSlot(handle) >= 0) return StatusFromErrno(EBADF);
  if (handle == sizedHandle_) sizedHandle_ = -1;
  return WriteAll(handle, std::string_view(static_cast<const char*>(data), size));
}

int PosixPlatform::SeekFile(int handle, std::int64_t offset) {
  if (const int slot = HeldSlot(handle); slot >= 0) {
    if (offset < 0) return StatusFromErrno(EINVAL);
    heldPositions_[static_cast<std::size_t>(slot)] = static_cast<std::uint64_t>(offset);
    return kStatusOk;
  }
  if (::lseek(handle, static_cast<off_t>(offset), SEEK_SET) < 0) {
    return StatusFromErrno(errno);
  }
  return kStatusOk;
}

int PosixPlatform::FileSize(int handle, std::uint64_t& size) {
  if (const int slot = HeldSlot(handle); slot >= 0) {
    size = readAhead_->ResultOf(slot).size;
    return kStatusOk;
  }
  if (handle == sizedHandle_) {
    size = sizeAtOpen_;
    return kStatusOk;
  }
  struct stat info;
  if (::fstat(handle, &info) != 0) return StatusFromErrno(errno);
  size = static_cast<std::uint64_t>(info.st_size);
  return kStatusOk;
}

int PosixPlatform::TruncateFile(int handle) {
  if (HeldSlot(handle) >= 0) return StatusFromErrno(EINVAL);
  if (handle == sizedHandle_) sizedHandle_ = -1;
  const off_t here = ::lseek(handle, 0, SEEK_CUR);
  if (here < 0) return StatusFromErrno(errno);
  if (::ftruncate(handle, here) != 0) return StatusFromErrno(errno);
  return kStatusOk;
}

int PosixPlatform::CloseFile(int handle) {
  if (const int slot = HeldSlot(handle); slot >= 0) {
    readAhead_->Release(slot);
    return kStatusOk;
  }
  if (handle == sizedHandle_) sizedHandle_ = -1;
  if (::close(handle) != 0 && errno != EINTR) return StatusFromErrno(errno);
  return kStatusOk;
}

namespace {

// The directory part of a host path ("/" for a name at the root).
std::string HostDirectoryOf(const std::string& hostPath) {
  const std::size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : hostPath.substr(0, slash);
}

// Makes the directory's entries (a rename in it) safe to disk.
int SyncDirectory(const std::string& hostDirectory) {
  const int fd = ::open(hostDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return StatusFromErrno(errno);
  // Some file systems cannot sync a directory; that loses nothing.
  int status = ::fsync(fd) == 0 || errno == EINVAL ? kStatusOk : StatusFromErrno(errno);
  if (::close(fd) != 0 && status == kStatusOk && errno != EINTR) status = StatusFromErrno(errno);
  return status;
}

}  // namespace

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
  int result = ::rename(hostFrom.c_str(), hostTo.c_str()) == 0 ? kStatusOk : StatusFromErrno(errno);
  view_.Changed(hostFrom);
  view_.Changed(hostTo);
  // The new name is safe to disk only with the directory that holds it.
  if (result == kStatusOk) result = SyncDirectory(HostDirectoryOf(hostTo));
  return result;
}

namespace {

// Holds an exclusive lock on a directory for as long as it lives. Runs that
// replace a file in the same directory take turns: a temporary file found
// there under the lock is always a leftover, never the live one of another
// run. Where the file system takes no lock, the runs go on without one.
class DirectoryLock {
 public:
  explicit DirectoryLock(const std::string& directory)
      : fd_(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~DirectoryLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

 private:
  int fd_;
};

}  // namespace

int PosixPlatform::ReplaceFile(std::string_view path, std::string_view temporaryName,
                               std::string_view content) {
  std::string target;
  int status = HostFileOf(path, target);
  if (status != kStatusOk) return status;
  // A link is followed to the file it leads to, which is replaced where it
  // is, so that the temporary file lies in the same directory.
  char real[PATH_MAX];
  struct stat st;
  if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (::realpath(target.c_str(), real) == nullptr) return StatusFromErrno(errno);
    target = real;
  }
  mode_t mode = 0;
  bool keepMode = false;
  if (::stat(target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return kStatusAccessDenied;
    mode = st.st_mode & 07777;
    keepMode = true;
  }
  const std::string directory = HostDirectoryOf(target);
  const std::string temporary = directory + "/" + std::string(temporaryName);
  const DirectoryLock lock(directory);

  // A file left by an earlier run that ended half-way is the program's own
  // only when it is a plain file of the user's; anything else (a link, a
  // file of someone else's) is not touched. Should a link take its place
  // in between, unlink removes the link, never what it points to.
  if (::lstat(temporary.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return kStatusFileExists;
    if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) return StatusFromErrno(errno);
  } else if (errno != ENOENT) {
    return StatusFromErrno(errno);
  }
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        keepMode ? 0600 : 0666);
  view_.Changed(temporary);
  if (fd < 0) return errno == EEXIST ? kStatusFileExists : StatusFromErrno(errno);
  // Written and closed through the platform's own file operations.
  status = WriteFile(fd, content.data(), content.size());
  if (status == kStatusOk && ::fsync(fd) != 0) status = StatusFromErrno(errno);
  if (status == kStatusOk && keepMode && ::fchmod(fd, mode) != 0) status = StatusFromErrno(errno);
  const int closed = CloseFile(fd);
  if (status == kStatusOk) status = closed;
  if (status == kStatusOk && ::rename(temporary.c_str(), target.c_str()) != 0) {
    status = StatusFromErrno(errno);
  }
  if (status != kStatusOk) {
    ::unlink(temporary.c_str());
    return status;
  }
  view_.Changed(target);
  return SyncDirectory(directory);
}

int PosixPlatform::MakeHostDirectory(std::string_view hostPath) {
  const std::string path(hostPath);
  if (::mkdir(path.c_str(), 0777) == 0) {
    view_.Changed(path);
    return kStatusOk;
  }
  if (errno != EEXIST) return StatusFromErrno(errno);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return StatusFromErrno(errno);
  return S_ISDIR(st.st_mode) ? kStatusOk : kStatusFileExists;
}

int PosixPlatform::WriteNewHostFile(std::string_view hostPath, std::string_view temporaryName,
                                    std::string_view content) {
  const std::string target(hostPath);
  const std::string directory = HostDirectoryOf(target);
  const std::string temporary = directory + "/" + std::string(temporaryName);
  struct stat st;
  if (::lstat(target.c_str(), &st) == 0) return kStatusFileExists;
  if (errno != ENOENT) return StatusFromErrno(errno);
  const DirectoryLock lock(directory);
  // A leftover of a run that ended half-way is the program's own only when
  // it is a plain file of the user's.
  if (::lstat(temporary.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return kStatusFileExists;
    if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) return StatusFromErrno(errno);
  } else if (errno != ENOENT) {
    return StatusFromErrno(errno);
  }
  const int fd =
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return errno == EEXIST ? kStatusFileExists : StatusFromErrno(errno);
  int status = WriteFile(fd, content.data(), content.size());
  if (status == kStatusOk && ::fsync(fd) != 0) status = StatusFromErrno(errno);
  const int closed = CloseFile(fd);
  if (status == kStatusOk) status = closed;
  // The name is given by a hard link, which fails when anything has the
  // name already; file systems without links get a rename after a last
  // look (the directory lock keeps other runs out meanwhile).
  if (status == kStatusOk && ::link(temporary.c_str(), target.c_str()) != 0) {
    if (errno == EEXIST) {
      status = kStatusFileExists;
    } else if (errno == EPERM || errno == EOPNOTSUPP || errno == EXDEV || errno == EMLINK) {
      if (::lstat(target.c_str(), &st) == 0) {
        status = kStatusFileExists;
      } else if (::rename(temporary.c_str(), target.c_str()) != 0) {
        status = StatusFromErrno(errno);
      }
    } else {
      status = StatusFromErrno(errno);
    }
  }
  ::unlink(temporary.c_str());
  view_.Changed(temporary);
  if (status != kStatusOk) return status;
  view_.Changed(target);
  return SyncDirectory(directory);
}

int PosixPlatform::HostDirectoryIdentity(std::string_view hostPath, DirIdentity& identity) {
  struct stat st;
  if (::stat(std::string(hostPath).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return kStatusNotFound;
  }
  identity.device = static_cast<std::uint64_t>(st.st_dev);
  identity.inode = static_cast<std::uint64_t>(st.st_ino);
  return kStatusOk;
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
  int status = view_.FindFirst(pattern, record);
  // The directory could not be opened for want of a descriptor: those the
  // reading ahead holds for files to come are given up for it.
  if (status == kStatusTooManyFiles && readAhead_ != nullptr) {
    ReleaseReadAheadDescriptors();
    status = view_.FindFirst(pattern, record);
  }
  return status;
}

int PosixPlatform::FindFirstNames(std::string_view pattern, FindRecord& record) {
  int status = view_.FindFirst(pattern, record, false);
  if (status == kStatusTooManyFiles && readAhead_ != nullptr) {
    ReleaseReadAheadDescriptors();
    status = view_.FindFirst(pattern, record, false);
  }
  return status;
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

int PosixPlatform::FindHostEntry(std::string_view path, HostEntry& entry) {
  return view_.FindHostEntry(path, entry);
}

int PosixPlatform::DosForm(std::string_view path, std::string& dosPath) {
  return view_.DosForm(path, dosPath);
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
