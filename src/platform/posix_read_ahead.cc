// ReadAhead's side of the system on POSIX: files opened by openat(2) and
// read by read(2), sleeps on a futex of its own on Linux, and the
// processors of the affinity mask and the control group's quota.
#include "platform/posix_read_ahead.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <thread>

#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>

#include <climits>
#endif

namespace velor {

ReadAhead::File ReadAhead::OpenToRead(const std::string& path, int& error) {
  // O_NONBLOCK keeps the open from waiting should the name have become a
  // FIFO.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  error = fd < 0 ? errno : 0;
  return fd;
}

bool ReadAhead::NoFreeDescriptor(int error) { return error == EMFILE || error == ENFILE; }

bool ReadAhead::RegularFile(File file, std::uint64_t& size) {
  struct stat st;
  if (::fstat(file, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

int ReadAhead::ReadUpTo(File file, std::uint8_t* data, std::size_t size, std::size_t& held) {
  while (held < size) {
    const ssize_t n = ::read(file, data + held, size - held);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    held += static_cast<std::size_t>(n);
  }
  return 0;
}

void ReadAhead::Close(File file) { ::close(file); }

// On Linux a futex of its own: the standard library's wait first yields
// the processor over and over, a system call each time.
void ReadAhead::SleepWhile(std::atomic<std::uint32_t>& word, std::uint32_t value) {
#if defined(__linux__)
  static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
  ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, value, nullptr,
            nullptr, 0);
#else
  word.wait(value);
#endif
}

void ReadAhead::Wake(std::atomic<std::uint32_t>& word, bool all) {
#if defined(__linux__)
  ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE,
            all ? INT_MAX : 1, nullptr, nullptr, 0);
#else
  if (all) {
    word.notify_all();
  } else {
    word.notify_one();
  }
#endif
}

void ReadAhead::SleepWhile(std::atomic<State>& state, State value) { state.wait(value); }

void ReadAhead::WakeAll(std::atomic<State>& state) { state.notify_all(); }

unsigned ProcessorsOfQuota(std::string_view cpuMax) {
  const auto number = [&](std::uint64_t& value) {
    while (!cpuMax.empty() && cpuMax.front() == ' ') cpuMax.remove_prefix(1);
    if (cpuMax.empty() || cpuMax.front() < '0' || cpuMax.front() > '9') return false;
    value = 0;
    while (!cpuMax.empty() && cpuMax.front() >= '0' && cpuMax.front() <= '9') {
      if (value > (std::uint64_t{1} << 40)) return false;
      value = value * 10 + static_cast<std::uint64_t>(cpuMax.front() - '0');
      cpuMax.remove_prefix(1);
    }
    return true;
  };
  std::uint64_t quota = 0;
  std::uint64_t period = 0;
  if (!number(quota) || !number(period) || quota == 0 || period == 0) return 0;
  const std::uint64_t processors = (quota + period - 1) / period;
  return static_cast<unsigned>(std::min<std::uint64_t>(processors, 1u << 16));
}

namespace {

// The first line of a small text file, or "" when it cannot be read.
std::string FirstLine(const char* path) {
  std::string line;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return line;
  char buffer[128];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  if (n > 0) line.assign(buffer, static_cast<std::size_t>(n));
  return line.substr(0, line.find('\n'));
}

}  // namespace

unsigned UsableProcessors() {
  unsigned processors = std::thread::hardware_concurrency();
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    processors = static_cast<unsigned>(CPU_COUNT(&set));
  }
  unsigned quota = ProcessorsOfQuota(FirstLine("/sys/fs/cgroup/cpu.max"));
  if (quota == 0) {
    quota = ProcessorsOfQuota(FirstLine("/sys/fs/cgroup/cpu/cpu.cfs_quota_us") + " " +
                              FirstLine("/sys/fs/cgroup/cpu/cpu.cfs_period_us"));
  }
  if (quota != 0) processors = std::min(processors, quota);
#endif
  return std::max(processors, 1u);
}

}  // namespace velor
