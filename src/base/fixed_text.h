// FixedText<N> is a text field of N characters padded on the right with
// blanks, the form in which the program holds every name, message and line.
// Its length is the position of its last non-blank character; positions count
// from 1; two fields of different widths compare as if the shorter one were
// padded with blanks. Bytes are code page 437 and are never converted; text
// taken from the operating system becomes blank-padded by turning NUL bytes
// into blanks (FromSystem).
#ifndef VELOR_BASE_FIXED_TEXT_H_
#define VELOR_BASE_FIXED_TEXT_H_

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace velor {

// Compares two texts as if the shorter were padded with blanks; bytes are
// compared as unsigned values.
int ComparePadded(std::string_view a, std::string_view b);

// The text without its trailing blanks.
std::string_view TrimRight(std::string_view text);

template <std::size_t N>
class FixedText {
 public:
  static constexpr std::size_t kWidth = N;

  FixedText() { std::memset(bytes_, ' ', N); }
  FixedText(std::string_view text) : FixedText() { Set(text); }  // NOLINT: implicit by design

  // Blanks the whole field.
  void Clear() {
    std::memset(bytes_, ' ', extent_);
    extent_ = 0;
  }

  // Puts `text` at the start of the field: cut after N characters, padded
  // with blanks.
  void Set(std::string_view text) {
    const std::size_t n = std::min(text.size(), N);
    if (n > 0) std::memcpy(bytes_, text.data(), n);
    if (extent_ > n) std::memset(bytes_ + n, ' ', extent_ - n);
    extent_ = n;
  }

  // As Set, but every NUL byte becomes a blank.
  void FromSystem(std::string_view text) {
    Set(text);
    for (std::size_t i = 0; i < extent_; ++i) {
      if (bytes_[i] == '\0') bytes_[i] = ' ';
    }
  }

  // Position of the last non-blank character; 0 for an all-blank field.
  std::size_t Length() const {
    std::size_t n = extent_;
    while (n > 0 && bytes_[n - 1] == ' ') --n;
    return n;
  }

  // Character at position `pos` (1-based); NUL outside the field.
  char At(std::size_t pos) const { return pos >= 1 && pos <= N ? bytes_[pos - 1] : '\0'; }
  // Sets the character at position `pos` (1-based); ignored outside the field.
  void SetAt(std::size_t pos, char c) {
    if (pos < 1 || pos > N) return;
    bytes_[pos - 1] = c;
    if (pos > extent_ && c != ' ') extent_ = pos;
  }

  // The whole field, trailing blanks included.
  std::string_view Full() const { return std::string_view(bytes_, N); }
  // The field up to its last non-blank character.
  std::string_view Trimmed() const { return std::string_view(bytes_, Length()); }

  // The bytes; whoever writes through data() may write anywhere in the
  // field.
  char* data() {
    extent_ = N;
    return bytes_;
  }
  const char* data() const { return bytes_; }

  template <std::size_t M>
  bool operator==(const FixedText<M>& other) const {
    return ComparePadded(Trimmed(), other.Trimmed()) == 0;
  }
  bool operator==(std::string_view other) const { return ComparePadded(Trimmed(), other) == 0; }
  template <std::size_t M>
  std::strong_ordering operator<=>(const FixedText<M>& other) const {
    return ComparePadded(Trimmed(), other.Trimmed()) <=> 0;
  }

 private:
  char bytes_[N];
  // Every byte from this offset on is a blank, so that the length of a wide
  // field that holds a short text is found without looking at all of it.
  std::size_t extent_ = 0;
};

// Width of every field that holds a path. A host path is carried whole,
// never cut into a different path, so path fields are as wide as the longest
// path the host accepts.
inline constexpr std::size_t kPathWidth = 4096;
using PathText = FixedText<kPathWidth>;

}  // namespace velor

#endif  // VELOR_BASE_FIXED_TEXT_H_
