// NoFreeDescriptor lowers the process's soft limit of open descriptors to
// the lowest one not in use, so that the next open, pipe or dup fails with
// EMFILE, until it ends and puts the old limit back. The descriptors open
// below the limit stay usable.
#ifndef VELOR_TESTS_SUPPORT_DESCRIPTOR_LIMIT_H_
#define VELOR_TESTS_SUPPORT_DESCRIPTOR_LIMIT_H_

#include <sys/resource.h>
#include <unistd.h>

namespace velor::testing {

class NoFreeDescriptor {
 public:
  NoFreeDescriptor() {
    ok_ = ::getrlimit(RLIMIT_NOFILE, &old_) == 0;
    const int lowest = ::dup(0);
    if (lowest < 0) ok_ = false;
    if (!ok_) return;
    ::close(lowest);
    rlimit lowered = old_;
    lowered.rlim_cur = static_cast<rlim_t>(lowest);
    ok_ = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
  }
  ~NoFreeDescriptor() {
    if (ok_) ::setrlimit(RLIMIT_NOFILE, &old_);
  }
  NoFreeDescriptor(const NoFreeDescriptor&) = delete;
  NoFreeDescriptor& operator=(const NoFreeDescriptor&) = delete;
  // Whether the limit was lowered.
  bool ok() const { return ok_; }

 private:
  rlimit old_{};
  bool ok_ = false;
};

}  // namespace velor::testing

#endif  // VELOR_TESTS_SUPPORT_DESCRIPTOR_LIMIT_H_
