#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/posix_detail.h"

namespace velor {

using posix::HostDirectoryOf;
using posix::WriteAll;

std::string posix::HostDirectoryOf(const std::string& hostPath) {
  const std::size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : hostPath.substr(0, slash);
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
}

void PosixPlatform::ExpectRead(std::string_view path) {
  if (readAheadThreads_ == 0) return;
  // Only a regular file, as a directory listing has just shown it, is read
  // ahead; anything else is opened as usual. The file the search has just
  // delivered needs no resolution. The readers open files by their whole
  // host paths: the walk then neither opens the directories it searches
  // nor hands their descriptors on.
  std::string& host = aheadHost_;
  std::string_view directory;
  std::string_view name;
  if (view_.DeliveredFile(path, directory, name)) {
    host.assign(directory);
    if (host != "/") host.push_back('/');
    host.append(name);
  } else if (HostFileOf(path, host) != kStatusOk || !view_.KnownRegularFile(host)) {
    return;
  }
  if (readAhead_ == nullptr) {
    readAhead_ = std::make_unique<ReadAhead>(readAheadThreads_, kReadAheadSlots);
    readAhead_->SetDigester(digester_);
    heldPositions_.assign(kReadAheadSlots, 0);
  }
  readAhead_->Announce(host, path);
}

void PosixPlatform::ReleaseReadAheadDescriptors() { readAhead_->ReleaseDescriptors(); }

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

namespace {

// Looks at a file before it is opened, unless a directory listing has just
// shown it to be a regular file (`known`): only regular files are opened,
// a directory or a device is no file of the program's, and a FIFO would
// wait for a writer for ever. A file its owner made write-protected is not
// written, also by the superuser, whom the permission bits do not bind:
// they are the owner's intent whoever runs. 0, or the status that refuses
// the open; a file that is not there is left to the open.
int LookBeforeOpen(int at, const char* name, Access access, bool known) {
  struct stat st;
  if (known || ::fstatat(at, name, &st, 0) != 0) return kStatusOk;
  if (!S_ISREG(st.st_mode)) return kStatusAccessDenied;
  if (access != Access::kRead && (st.st_mode & S_IWUSR) == 0 && ::geteuid() == 0) {
    return kStatusAccessDenied;
  }
  return kStatusOk;
}

// The flags of open(2) for an open of `access` and `status`. O_NONBLOCK
// keeps the open itself from waiting should the name become a FIFO after
// the look at it. A new file is never made through a link, not even a
// dangling one: it would appear wherever the link points.
int OpenFlags(OpenStatus status, Access access) {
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
  if (status == OpenStatus::kNew) flags |= O_CREAT | O_EXCL | O_NOFOLLOW;
  return flags;
}

// open(2) relative to `at`, again when a signal broke it off.
int OpenAt(int at, const char* name, int flags) {
  int fd;
  do {
    fd = ::openat(at, name, flags, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

int PosixPlatform::OpenHostFile(std::string_view path, OpenStatus status, Access access,
                                int& handle, bool mayRelease) {
  std::string& host = openHost_;
  const int resolved = HostFileOf(path, host);
  // Descriptors the reading ahead holds for files to come are given up
  // for the file wanted now: a directory on the way could not be listed,
  // or the file not opened, for want of one. The name is found afresh.
  if (resolved == kStatusTooManyFiles && mayRelease) {
    ReleaseReadAheadDescriptors();
    return OpenHostFile(path, status, access, handle, false);
  }
  if (resolved != kStatusOk) return resolved;

  // A file of the directory being searched is reached by its name in the
  // open directory, without walking the whole path again. Files that may
  // be created or written go by their whole path.
  std::size_t nameOffset = 0;
  const int directoryFd = access == Access::kRead && status == OpenStatus::kOld
                              ? view_.SearchDirectoryOf(host, nameOffset)
                              : -1;
  const int at = directoryFd >= 0 ? directoryFd : AT_FDCWD;
  const char* const name = directoryFd >= 0 ? host.c_str() + nameOffset : host.c_str();
  const bool known = access == Access::kRead && view_.KnownRegularFile(host);
  if (const int refused = LookBeforeOpen(at, name, access, known); refused != kStatusOk) {
    return refused;
  }
  // An existing file is opened first; only when there is none is it
  // created, under its own name.
  const int flags = OpenFlags(status, access);
  int fd = OpenAt(at, name, flags);
  if (fd < 0 && (errno == EMFILE || errno == ENFILE) && mayRelease) {
    ReleaseReadAheadDescriptors();
    return OpenHostFile(path, status, access, handle, false);
  }
  if (fd < 0 && errno == ENOENT && status == OpenStatus::kUnknown) {
    fd = OpenAt(AT_FDCWD, host.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW);
    // Something is there after all: a link that leads nowhere.
    if (fd < 0 && errno == EEXIST) return kStatusNotFound;
  }
  if (fd < 0) return StatusFromErrno(errno);
  return TakeOpened(fd, host, status, access, handle);
}

int PosixPlatform::TakeOpened(int fd, const std::string& host, OpenStatus status, Access access,
                              int& handle) {
  // The look before the open is repeated on what was opened.
  struct stat st;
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
// Removes a file left at `temporary` by an earlier run that ended
// half-way; 0 when the name is free. Such a file is the program's own only
// when it is a plain file of the user's; anything else (a link, a file of
// someone else's) is not touched. Should a link take its place in between,
// unlink removes the link, never what it points to.
int ClearLeftover(const std::string& temporary) {
  struct stat st;
  if (::lstat(temporary.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return kStatusFileExists;
    if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) return StatusFromErrno(errno);
  } else if (errno != ENOENT) {
    return StatusFromErrno(errno);
  }
  return kStatusOk;
}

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

  if (const int cleared = ClearLeftover(temporary); cleared != kStatusOk) return cleared;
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
  if (const int cleared = ClearLeftover(temporary); cleared != kStatusOk) return cleared;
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
}  // namespace velor
