// The attribute records that carry fonts: character attributes (38-byte
// elements of an element array whose header ends in the array type 0), the
// cell attributes of spreadsheets and databases (40-byte elements behind a
// 10-byte element array header).
#ifndef VELOR_GEOS_TEXT_ATTRS_H_
#define VELOR_GEOS_TEXT_ATTRS_H_

#include <cstddef>
#include <cstdint>

#include "geos/lmem_heap.h"

namespace velor {

inline constexpr std::size_t kCharAttrSize = 38;
inline constexpr std::size_t kCharAttrFont = 5;
inline constexpr std::size_t kCellAttrSize = 40;
inline constexpr std::size_t kCellAttrFont = 13;

// An element is free when the high byte of its 3-byte reference count is 0xFF.
inline bool IsFreeElement(ByteView element) { return element.data[2] == 0xFF; }
inline std::uint32_t ReferenceCount(ByteView element) {
  return static_cast<std::uint32_t>(element.data[0]) |
         (static_cast<std::uint32_t>(element.data[1]) << 8) |
         (static_cast<std::uint32_t>(element.data[2]) << 16);
}

// A chunk read as the element array of a text object's character attributes.
class CharAttrArray {
 public:
  // False unless `chunk` has the text element array header with array type
  // 0 and holds all its 38-byte elements.
  bool Parse(ByteView chunk);
  std::size_t count() const { return array_.count(); }
  ByteView Element(std::size_t index) const { return array_.Element(index); }

 private:
  ChunkArray array_;
};

// A chunk read as an element array of cell attributes.
class CellAttrArray {
 public:
  // False unless `chunk` holds a 10-byte element array header and 40-byte
  // elements, at least one, each in use with a font and a point size.
  bool Parse(ByteView chunk);
  std::size_t count() const { return array_.count(); }
  ByteView Element(std::size_t index) const { return array_.Element(index); }

 private:
  ChunkArray array_;
};

}  // namespace velor

#endif  // VELOR_GEOS_TEXT_ATTRS_H_
