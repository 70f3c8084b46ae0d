// Counting the open descriptors of the process, and NoFreeDescriptor.
// NoFreeDescriptor lowers the process's soft limit of open descriptors to
// one above the highest open one, with every closed descriptor below it
// taken by a copy of one it opens itself, so that the next open, pipe or dup fails with
// EMFILE until a descriptor is closed. When it ends it closes its copies
// and puts the old limit back.
#ifndef VELOR_TESTS_SUPPORT_DESCRIPTOR_LIMIT_H_
#define VELOR_TESTS_SUPPORT_DESCRIPTOR_LIMIT_H_

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <vector>

namespace velor::testing {

// UndefinedBehaviorSanitizer checks the type of an object behind a virtual
// call by writing its memory into a pipe; without a free descriptor for the
// pipe it reports objects as of no type. Tests that run the program short
// of descriptors are left out of the sanitizer builds (which always hold
// AddressSanitizer beside it).
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitizersNeedDescriptors = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitizersNeedDescriptors = true;
#else
inline constexpr bool kSanitizersNeedDescriptors = false;
#endif
#else
inline constexpr bool kSanitizersNeedDescriptors = false;
#endif

// The descriptors the process has open.
inline int OpenDescriptors() {
  int count = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (::readdir(dir) != nullptr) ++count;
    ::closedir(dir);
  }
  return count;
}

// The descriptors the process has open once the count has stayed at
// `expected` for 50 checks a millisecond apart (or after about four
// seconds): a thread at work may hold one of its own for a moment.
inline int SettledDescriptors(int expected) {
  for (int wait = 0, steady = 0; wait < 4000 && steady < 50; ++wait) {
    steady = OpenDescriptors() == expected ? steady + 1 : 0;
    ::usleep(1000);
  }
  return OpenDescriptors();
}

class NoFreeDescriptor {
 public:
  NoFreeDescriptor() {
    if (::getrlimit(RLIMIT_NOFILE, &old_) != 0) return;
    // The gaps are filled with copies of a descriptor of this thread's own:
    // a descriptor a reading thread holds is never touched, which under
    // ThreadSanitizer would be a use without an order to its opening.
    const int own = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (own < 0) return;
    copies_.push_back(own);
    // Tests open a few dozen descriptors at most.
    int highest = -1;
    for (int fd = 0; fd < 4096; ++fd) {
      if (::fcntl(fd, F_GETFD) >= 0) highest = fd;
    }
    for (int fd = 0; fd < highest; ++fd) {
      if (::fcntl(fd, F_GETFD) >= 0) continue;
      if (::dup2(own, fd) != fd) return;
      copies_.push_back(fd);
    }
    rlimit lowered = old_;
    lowered.rlim_cur = static_cast<rlim_t>(highest + 1);
    ok_ = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
  }
  ~NoFreeDescriptor() {
    for (const int fd : copies_) ::close(fd);
    if (ok_) ::setrlimit(RLIMIT_NOFILE, &old_);
  }
  NoFreeDescriptor(const NoFreeDescriptor&) = delete;
  NoFreeDescriptor& operator=(const NoFreeDescriptor&) = delete;
  // Whether the limit was lowered.
  bool ok() const { return ok_; }

 private:
  rlimit old_{};
  std::vector<int> copies_;
  bool ok_ = false;
};

}  // namespace velor::testing

#endif  // VELOR_TESTS_SUPPORT_DESCRIPTOR_LIMIT_H_
