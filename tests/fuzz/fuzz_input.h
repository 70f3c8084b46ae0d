// FuzzInput hands a fuzz target its input piece by piece: bytes, words and
// texts from the front, and zeros once the input is used up, so that every
// input, however short, builds a whole case.
#ifndef VELOR_TESTS_FUZZ_FUZZ_INPUT_H_
#define VELOR_TESTS_FUZZ_FUZZ_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace velor::fuzz {

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint16_t Word16() {
    const std::uint8_t low = Byte();
    return static_cast<std::uint16_t>(low | Byte() << 8);
  }
  std::string Bytes(std::size_t n) {
    std::string text;
    while (n-- > 0) text.push_back(static_cast<char>(Byte()));
    return text;
  }
  bool empty() const { return at_ >= size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace velor::fuzz

#endif  // VELOR_TESTS_FUZZ_FUZZ_INPUT_H_
