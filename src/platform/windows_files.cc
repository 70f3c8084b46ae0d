// Open files of the Windows platform: handles by number, the files read
// ahead and opened from memory, reading, writing, renaming and replacing
// files.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "base/char_sets.h"
#include "platform/dos_names.h"
#include "platform/windows_detail.h"

namespace velor {

using namespace win;

namespace {

HANDLE FileHandle(const std::vector<HANDLE>& files, int handle) {
  if (handle < 0 || static_cast<std::size_t>(handle) >= files.size()) return INVALID_HANDLE_VALUE;
  return files[static_cast<std::size_t>(handle)];
}

// The handle number of a file just opened: the first free one.
int NumberOf(std::vector<HANDLE>& files, HANDLE h) {
  auto slot = std::find(files.begin(), files.end(), INVALID_HANDLE_VALUE);
  if (slot == files.end()) {
    files.push_back(h);
    slot = files.end() - 1;
  } else {
    *slot = h;
  }
  return static_cast<int>(slot - files.begin());
}

constexpr int kStatusBadHandle = kStatusOtherBase + ERROR_INVALID_HANDLE;

// Handles of files held in memory by the reading ahead: the slot number
// above this base, far above the number of any open file.
constexpr int kHeldHandleBase = 1 << 30;
// Files announced but not yet opened, besides the one being read.
constexpr std::size_t kReadAheadSlots = 8;

}  // namespace

void WindowsPlatform::SetReadAheadThreads(unsigned threads) {
  impl_->readAheadThreads = threads;
  impl_->readAhead.reset();
}

void WindowsPlatform::ExpectRead(std::string_view path) {
  Impl& p = *impl_;
  if (p.readAheadThreads == 0) return;
  // The readers open the file by the whole path an open of it would take;
  // a path that leads nowhere is left to the open.
  std::wstring host;
  if (ResolveDosPath(path, host) != kStatusOk) return;
  const std::wstring extended = Extended(host);
  if (p.readAhead == nullptr) {
    p.readAhead = std::make_unique<ReadAhead>(p.readAheadThreads, kReadAheadSlots);
    p.readAhead->SetDigester(p.digester);
    p.heldPositions.assign(kReadAheadSlots, 0);
  }
  p.aheadName.assign(reinterpret_cast<const char*>(extended.data()),
                     extended.size() * sizeof(wchar_t));
  p.readAhead->Announce(p.aheadName, path);
}

int WindowsPlatform::HeldSlot(int handle) const {
  const Impl& p = *impl_;
  if (p.readAhead == nullptr || handle < kHeldHandleBase) return -1;
  const int slot = handle - kHeldHandleBase;
  return static_cast<std::size_t>(slot) < p.heldPositions.size() ? slot : -1;
}

int WindowsPlatform::OpenReadAhead(int slot, int& handle) {
  Impl& p = *impl_;
  ReadAhead::Result& found = p.readAhead->ResultOf(slot);
  int status = kStatusOk;
  if (found.openError != 0) {
    status = StatusFromWinError(static_cast<DWORD>(found.openError));
  } else if (!found.regular) {
    // A directory or a device, as OpenFile refuses them.
    status = kStatusAccessDenied;
  } else if (found.data == nullptr) {
    // A large file: it was only opened, and is read as it goes.
    handle = NumberOf(p.files, reinterpret_cast<HANDLE>(found.fd));
    found.fd = -1;
  } else {
    handle = kHeldHandleBase + slot;
    p.heldPositions[static_cast<std::size_t>(slot)] = 0;
    return kStatusOk;
  }
  p.readAhead->Release(slot);
  return status;
}

std::uint8_t* WindowsPlatform::HeldContent(int handle, std::size_t& size, int& status) {
  const int slot = HeldSlot(handle);
  if (slot < 0) return Platform::HeldContent(handle, size, status);
  const ReadAhead::Result& found = impl_->readAhead->ResultOf(slot);
  size = found.held;
  status =
      found.readError != 0 ? StatusFromWinError(static_cast<DWORD>(found.readError)) : kStatusOk;
  return found.data;
}

void WindowsPlatform::SetContentDigester(ContentDigester digester) {
  impl_->digester = digester;
  if (impl_->readAhead != nullptr) impl_->readAhead->SetDigester(digester);
}

const ContentDigest* WindowsPlatform::HeldDigest(int handle) {
  const int slot = HeldSlot(handle);
  return slot >= 0 ? impl_->readAhead->ResultOf(slot).digest : nullptr;
}

int WindowsPlatform::OpenFile(std::string_view path, OpenStatus status, Access access,
                              int& handle) {
  if (impl_->readAhead != nullptr && status == OpenStatus::kOld && access == Access::kRead) {
    const int slot = impl_->readAhead->Take(path);
    // No file is given back on Windows (it has no limit of open files that
    // the readers could use up); should one be, it is opened here.
    if (slot >= 0 && impl_->readAhead->ResultOf(slot).givenBack) {
      impl_->readAhead->Release(slot);
    } else if (slot >= 0) {
      return OpenReadAhead(slot, handle);
    }
  }
  std::wstring host;
  const int resolved = ResolveDosPath(path, host);
  if (resolved != kStatusOk) return resolved;
  const DWORD attributes = Attributes(host);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return kStatusAccessDenied;
  }
  DWORD desired = 0;
  switch (access) {
    case Access::kRead:
      desired = GENERIC_READ;
      break;
    case Access::kWrite:
      desired = GENERIC_WRITE;
      break;
    case Access::kReadWrite:
      desired = GENERIC_READ | GENERIC_WRITE;
      break;
  }
  DWORD disposition = OPEN_EXISTING;
  if (status == OpenStatus::kNew) disposition = CREATE_NEW;
  if (status == OpenStatus::kUnknown) disposition = OPEN_ALWAYS;
  HANDLE h = ::CreateFileW(Extended(host).c_str(), desired,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastStatus();
  // Only files on a disk are the program's: a device (CON, NUL, COM1) or a
  // pipe is refused.
  if (::GetFileType(h) != FILE_TYPE_DISK) {
    ::CloseHandle(h);
    return kStatusAccessDenied;
  }
  handle = NumberOf(impl_->files, h);
  return kStatusOk;
}

int WindowsPlatform::ReadFile(int handle, void* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  if (const int slot = HeldSlot(handle); slot >= 0) {
    const ReadAhead::Result& found = impl_->readAhead->ResultOf(slot);
    std::uint64_t& position = impl_->heldPositions[static_cast<std::size_t>(slot)];
    if (position < found.held) {
      got = std::min<std::size_t>(size, found.held - static_cast<std::size_t>(position));
      std::memcpy(buffer, found.data + position, got);
      position += got;
    }
    // The read that failed ahead fails here, after the bytes before it.
    if (got < size && found.readError != 0 && position == found.held) {
      return StatusFromWinError(static_cast<DWORD>(found.readError));
    }
    return kStatusOk;
  }
  HANDLE h = FileHandle(impl_->files, handle);
  if (h == INVALID_HANDLE_VALUE) return kStatusBadHandle;
  auto* out = static_cast<char*>(buffer);
  while (got < size) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - got, 1u << 30));
    DWORD n = 0;
    if (!::ReadFile(h, out + got, chunk, &n, nullptr)) return LastStatus();
    if (n == 0) break;
    got += n;
  }
  return kStatusOk;
}

// A file read ahead was opened for reading only: it refuses to be written
// or cut short, as such a handle of the system does.
constexpr int kStatusReadOnlyHandle = kStatusAccessDenied;

int WindowsPlatform::WriteFile(int handle, const void* data, std::size_t size) {
  if (HeldSlot(handle) >= 0) return kStatusReadOnlyHandle;
  HANDLE h = FileHandle(impl_->files, handle);
  if (h == INVALID_HANDLE_VALUE) return kStatusBadHandle;
  return WriteAllTo(h, std::string_view(static_cast<const char*>(data), size));
}

int WindowsPlatform::SeekFile(int handle, std::int64_t offset) {
  if (const int slot = HeldSlot(handle); slot >= 0) {
    if (offset < 0) return StatusFromWinError(ERROR_NEGATIVE_SEEK);
    impl_->heldPositions[static_cast<std::size_t>(slot)] = static_cast<std::uint64_t>(offset);
    return kStatusOk;
  }
  HANDLE h = FileHandle(impl_->files, handle);
  if (h == INVALID_HANDLE_VALUE) return kStatusBadHandle;
  LARGE_INTEGER to;
  to.QuadPart = offset;
  return ::SetFilePointerEx(h, to, nullptr, FILE_BEGIN) ? kStatusOk : LastStatus();
}

int WindowsPlatform::FileSize(int handle, std::uint64_t& size) {
  if (const int slot = HeldSlot(handle); slot >= 0) {
    size = impl_->readAhead->ResultOf(slot).size;
    return kStatusOk;
  }
  HANDLE h = FileHandle(impl_->files, handle);
  if (h == INVALID_HANDLE_VALUE) return kStatusBadHandle;
  LARGE_INTEGER n;
  if (!::GetFileSizeEx(h, &n)) return LastStatus();
  size = static_cast<std::uint64_t>(n.QuadPart);
  return kStatusOk;
}

int WindowsPlatform::TruncateFile(int handle) {
  if (HeldSlot(handle) >= 0) return kStatusReadOnlyHandle;
  HANDLE h = FileHandle(impl_->files, handle);
  if (h == INVALID_HANDLE_VALUE) return kStatusBadHandle;
  return ::SetEndOfFile(h) ? kStatusOk : LastStatus();
}

int WindowsPlatform::CloseFile(int handle) {
  if (const int slot = HeldSlot(handle); slot >= 0) {
    impl_->readAhead->Release(slot);
    return kStatusOk;
  }
  HANDLE h = FileHandle(impl_->files, handle);
  if (h == INVALID_HANDLE_VALUE) return kStatusBadHandle;
  impl_->files[static_cast<std::size_t>(handle)] = INVALID_HANDLE_VALUE;
  return ::CloseHandle(h) ? kStatusOk : LastStatus();
}

int WindowsPlatform::RenameFile(std::string_view from, std::string_view to) {
  std::wstring hostFrom;
  std::wstring hostTo;
  int status = ResolveDosPath(from, hostFrom);
  if (status == kStatusOk) status = ResolveDosPath(to, hostTo);
  if (status != kStatusOk) return status;
  return ::MoveFileExW(Extended(hostFrom).c_str(), Extended(hostTo).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? kStatusOk
             : LastStatus();
}

int WindowsPlatform::RemoveFile(std::string_view path) {
  std::wstring host;
  const int status = ResolveDosPath(path, host);
  if (status != kStatusOk) return status;
  return ::DeleteFileW(Extended(host).c_str()) ? kStatusOk : LastStatus();
}

namespace {

// Writes `content` into a new file `temporary` and flushes it to disk; a
// file left there by an earlier run that ended half-way is removed first
// when it is a plain file, anything else there (a link, a directory) is
// not touched. 0 or the status of the failure, after which no file of its
// own is left.
int WriteTemporary(const std::wstring& temporary, std::string_view content) {
  const DWORD left = Attributes(temporary);
  if (left != INVALID_FILE_ATTRIBUTES) {
    if (left & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return kStatusFileExists;
    if (!::DeleteFileW(Extended(temporary).c_str())) return LastStatus();
  }
  HANDLE h = ::CreateFileW(Extended(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastStatus();
  int status = WriteAllTo(h, content);
  if (status == kStatusOk && !::FlushFileBuffers(h)) status = LastStatus();
  if (!::CloseHandle(h) && status == kStatusOk) status = LastStatus();
  if (status != kStatusOk) ::DeleteFileW(Extended(temporary).c_str());
  return status;
}

}  // namespace

int WindowsPlatform::ReplaceFile(std::string_view path, std::string_view temporaryName,
                                 std::string_view content) {
  std::wstring target;
  int status = ResolveDosPath(path, target);
  if (status != kStatusOk) return status;
  // A link is followed to the file it leads to, which is replaced where it
  // is, so that the temporary file lies in the same directory.
  const DWORD attributes = Attributes(target);
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return kStatusAccessDenied;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      HANDLE h = ::CreateFileW(Extended(target).c_str(), 0,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
      if (h == INVALID_HANDLE_VALUE) return LastStatus();
      wchar_t final[32768];
      const DWORD n = ::GetFinalPathNameByHandleW(h, final, 32768, FILE_NAME_NORMALIZED);
      ::CloseHandle(h);
      if (n == 0 || n >= 32768) return LastStatus();
      target.assign(final, n);
    }
  }
  std::wstring directory;
  std::wstring name;
  SplitPath(target, directory, name);
  std::wstring temporary = directory;
  AppendComponent(temporary, Wide(dosnames::Utf16FromCp437(temporaryName)));

  status = WriteTemporary(temporary, content);
  if (status != kStatusOk) return status;
  if (!::MoveFileExW(Extended(temporary).c_str(), Extended(target).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    status = LastStatus();
    ::DeleteFileW(Extended(temporary).c_str());
  }
  return status;
}

namespace {

// The full wide form of a host path given in UTF-8.
bool HostWide(std::string_view hostPath, std::wstring& full) {
  return FullPath(WideFromUtf8(hostPath), full);
}

}  // namespace

int WindowsPlatform::MakeHostDirectory(std::string_view hostPath) {
  std::wstring path;
  if (!HostWide(hostPath, path)) return kStatusNotFound;
  if (::CreateDirectoryW(Extended(path).c_str(), nullptr)) return kStatusOk;
  if (::GetLastError() != ERROR_ALREADY_EXISTS) return LastStatus();
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
             ? kStatusOk
             : kStatusFileExists;
}

int WindowsPlatform::WriteNewHostFile(std::string_view hostPath, std::string_view temporaryName,
                                      std::string_view content) {
  std::wstring target;
  if (!HostWide(hostPath, target)) return kStatusNotFound;
  if (Attributes(target) != INVALID_FILE_ATTRIBUTES) return kStatusFileExists;
  std::wstring directory;
  std::wstring name;
  SplitPath(target, directory, name);
  std::wstring temporary = directory;
  AppendComponent(temporary, Wide(dosnames::Utf16FromCp437(temporaryName)));
  int status = WriteTemporary(temporary, content);
  if (status != kStatusOk) return status;
  // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken.
  if (!::MoveFileExW(Extended(temporary).c_str(), Extended(target).c_str(),
                     MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = ::GetLastError();
    status = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? kStatusFileExists
                                                                         : LastStatus();
    ::DeleteFileW(Extended(temporary).c_str());
  }
  return status;
}

int WindowsPlatform::HostDirectoryIdentity(std::string_view hostPath, DirIdentity& identity) {
  std::wstring host;
  if (!HostWide(hostPath, host)) return kStatusNotFound;
  return IdentityOfDirectory(host, identity);
}

}  // namespace velor
