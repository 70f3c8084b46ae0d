// StarvedStructure is the test platform with reads that throw
// std::bad_alloc, as the standard library does when an allocation fails,
// where the document reader turns to a large document's structure.
#ifndef VELOR_TESTS_SUPPORT_STARVED_PLATFORM_H_
#define VELOR_TESTS_SUPPORT_STARVED_PLATFORM_H_

#include <cstdint>
#include <new>
#include <string_view>

#include "support/test_platform.h"

namespace velor::testing {

// A platform whose reads throw std::bad_alloc, as the standard library does
// when an allocation fails, `failures` times once a file's size was asked
// for after a read: the document reader asks for it when it turns to a
// large document's structure.
class StarvedStructure : public TestPlatform {
 public:
  using TestPlatform::TestPlatform;
  int OpenFile(std::string_view path, OpenStatus status, Access access, int& handle) override {
    read_ = false;
    return TestPlatform::OpenFile(path, status, access, handle);
  }
  int FileSize(int handle, std::uint64_t& size) override {
    armed_ = read_ && failures > 0;
    return TestPlatform::FileSize(handle, size);
  }
  int ReadFile(int handle, void* buffer, std::size_t size, std::size_t& got) override {
    read_ = true;
    if (armed_) {
      armed_ = false;
      --failures;
      throw std::bad_alloc();
    }
    return TestPlatform::ReadFile(handle, buffer, size, got);
  }
  int failures = 0;

 private:
  bool read_ = false;
  bool armed_ = false;
};

}  // namespace velor::testing

#endif  // VELOR_TESTS_SUPPORT_STARVED_PLATFORM_H_
