// ReadAhead's side of the system on Windows: files opened by CreateFileW
// by their whole paths and shared as the platform's own opens share them,
// read by ReadFile, sleeps on a lock and conditions, and the processors of
// the process's affinity mask.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <thread>

#include "platform/read_ahead.h"

namespace velor {

namespace {

HANDLE HandleOf(ReadAhead::File file) { return reinterpret_cast<HANDLE>(file); }

}  // namespace

ReadAhead::File ReadAhead::OpenToRead(const std::string& name, int& error) {
  // The name holds the path's UTF-16 units, as the platform announced it.
  std::wstring path(name.size() / sizeof(wchar_t), L'\0');
  std::memcpy(path.data(), name.data(), path.size() * sizeof(wchar_t));
  const HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = static_cast<int>(::GetLastError());
    return -1;
  }
  error = 0;
  return reinterpret_cast<File>(h);
}

// A process's handles are limited only by the memory of the system.
bool ReadAhead::NoFreeDescriptor(int) { return false; }

bool ReadAhead::RegularFile(File file, std::uint64_t& size) {
  // A device (CON, NUL, COM1) or a pipe is no file of the program's.
  const HANDLE h = HandleOf(file);
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileType(h) != FILE_TYPE_DISK || !::GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return false;
  }
  size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return true;
}

int ReadAhead::ReadUpTo(File file, std::uint8_t* data, std::size_t size, std::size_t& held) {
  while (held < size) {
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(size - held, 1u << 30));
    DWORD n = 0;
    if (!::ReadFile(HandleOf(file), data + held, chunk, &n, nullptr)) {
      return static_cast<int>(::GetLastError());
    }
    if (n == 0) break;
    held += n;
  }
  return 0;
}

void ReadAhead::Close(File file) { ::CloseHandle(HandleOf(file)); }

// The standard library's atomic waits of this compiler's runtime (GCC 12,
// winpthreads) miss wake-ups, and a run then waits for ever; the system's
// WaitOnAddress needs Windows 8. A lock and a condition do it everywhere:
// the waker takes the lock after its change, so a sleeper either sees the
// change before it sleeps or is asleep when the condition is signalled.
void ReadAhead::SleepWhile(std::atomic<std::uint32_t>& word, std::uint32_t value) {
  std::unique_lock<std::mutex> lock(sleepLock_);
  readerWake_.wait(lock, [&] { return word.load() != value; });
}

void ReadAhead::Wake(std::atomic<std::uint32_t>&, bool all) {
  { const std::lock_guard<std::mutex> lock(sleepLock_); }
  if (all) {
    readerWake_.notify_all();
  } else {
    readerWake_.notify_one();
  }
}

void ReadAhead::SleepWhile(std::atomic<State>& state, State value) {
  std::unique_lock<std::mutex> lock(sleepLock_);
  takerWake_.wait(lock, [&] { return state.load() != value; });
}

void ReadAhead::WakeAll(std::atomic<State>&) {
  { const std::lock_guard<std::mutex> lock(sleepLock_); }
  takerWake_.notify_all();
}

unsigned UsableProcessors() {
  unsigned processors = std::thread::hardware_concurrency();
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0) {
    processors = static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
  }
  return std::max(processors, 1u);
}

}  // namespace velor
