#include "platform/key_input.h"

#include <cerrno>
#include <unistd.h>

#include "platform/posix_platform.h"

namespace velor {

KeyInput::KeyInput(int fd) : fd_(fd) {}

KeyInput::~KeyInput() = default;

int KeyInput::Fill() {
  if (ended_) return 0;
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n > 0) {
      buffer_.erase(0, pos_);
      pos_ = 0;
      buffer_.append(chunk, static_cast<std::size_t>(n));
      return 1;
    }
    if (n == 0) {
      ended_ = true;
      return 0;
    }
    if (errno == EINTR) continue;
    if (errno == EBADF) {  // no standard input at all: treat as ended
      ended_ = true;
      return 0;
    }
    return StatusFromErrno(errno);
  }
}

int KeyInput::ReadLine(std::string& line) {
  line.clear();
  for (;;) {
    const std::size_t lf = buffer_.find('\n', pos_);
    if (lf != std::string::npos) {
      line.assign(buffer_, pos_, lf - pos_);
      pos_ = lf + 1;
      return 0;
    }
    const int r = Fill();
    if (r == 1) continue;
    if (r != 0) return r;
    if (pos_ < buffer_.size()) {  // a last line without line end
      line.assign(buffer_, pos_, std::string::npos);
      pos_ = buffer_.size();
      return 0;
    }
    return -1;
  }
}

int KeyInput::ReadKeyByte() {
  if (pos_ >= buffer_.size()) {
    if (Fill() != 1) return -1;
  }
  return static_cast<unsigned char>(buffer_[pos_++]);
}

}  // namespace velor
