// Open files of the Windows platform: handles by number, reading, writing,
// renaming and replacing files.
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

constexpr int kStatusBadHandle = kStatusOtherBase + ERROR_INVALID_HANDLE;

}  // namespace

int WindowsPlatform::OpenFile(std::string_view path, OpenStatus status, Access access,
                              int& handle) {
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
  std::vector<HANDLE>& files = impl_->files;
  auto slot = std::find(files.begin(), files.end(), INVALID_HANDLE_VALUE);
  if (slot == files.end()) {
    files.push_back(h);
    slot = files.end() - 1;
  } else {
    *slot = h;
  }
  handle = static_cast<int>(slot - files.begin());
  return kStatusOk;
}

int WindowsPlatform::ReadFile(int handle, void* buffer, std::size_t size, std::size_t& got) {
  got = 0;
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

int WindowsPlatform::WriteFile(int handle, const void* data, std::size_t size) {
  HANDLE h = FileHandle(impl_->files, handle);
  if (h == INVALID_HANDLE_VALUE) return kStatusBadHandle;
  return WriteAllTo(h, std::string_view(static_cast<const char*>(data), size));
}

int WindowsPlatform::SeekFile(int handle, std::int64_t offset) {
  HANDLE h = FileHandle(impl_->files, handle);
  if (h == INVALID_HANDLE_VALUE) return kStatusBadHandle;
  LARGE_INTEGER to;
  to.QuadPart = offset;
  return ::SetFilePointerEx(h, to, nullptr, FILE_BEGIN) ? kStatusOk : LastStatus();
}

int WindowsPlatform::FileSize(int handle, std::uint64_t& size) {
  HANDLE h = FileHandle(impl_->files, handle);
  if (h == INVALID_HANDLE_VALUE) return kStatusBadHandle;
  LARGE_INTEGER n;
  if (!::GetFileSizeEx(h, &n)) return LastStatus();
  size = static_cast<std::uint64_t>(n.QuadPart);
  return kStatusOk;
}

int WindowsPlatform::TruncateFile(int handle) {
  HANDLE h = FileHandle(impl_->files, handle);
  if (h == INVALID_HANDLE_VALUE) return kStatusBadHandle;
  return ::SetEndOfFile(h) ? kStatusOk : LastStatus();
}

int WindowsPlatform::CloseFile(int handle) {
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
