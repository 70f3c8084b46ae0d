/*
 * Tests whether a chunk has the shape of a character or cell attribute array, on top of the bounds
 * checks of ChunkArray. Character arrays are told by their type byte and element size; cell arrays
 * are told by their layout and by plausible values in each element in use.
 */
#include "geos/text_attrs.h"

namespace velor {

namespace {

constexpr std::size_t kTextElementHeaderSize = 12;  // element array header, type, unused
constexpr std::size_t kCellElementHeaderSize = 10;  // element array header
constexpr std::uint8_t kCharAttrArrayType = 0;
// Point sizes of cell attributes are kept times 8.
constexpr std::uint16_t kLargestCellPointSize = 792 * 8;

}  // namespace

bool CharAttrArray::Parse(ByteView chunk) {
  // Must come before data[10] is read, as array_.Parse checks the size only afterwards.
  if (chunk.size < kTextElementHeaderSize) return false;
  if (chunk.data[10] != kCharAttrArrayType) return false;
  return array_.Parse(chunk, kTextElementHeaderSize) && array_.elementSize() == kCharAttrSize;
}

bool CellAttrArray::Parse(ByteView chunk) {
  // ChunkArray accepts a first element further behind the header; here it must start at exactly
  // 10.
  if (!array_.Parse(chunk, kCellElementHeaderSize) || array_.elementSize() != kCellAttrSize ||
      array_.count() == 0 || LoadWord(chunk.data + 6) != kCellElementHeaderSize) {
    return false;
  }
  for (std::size_t i = 0; i < array_.count(); ++i) {
    const ByteView element = array_.Element(i);
    // A free element is not held to the font and size rules, so one with font 0 does not refuse
    // the array.
    if (IsFreeElement(element)) continue;
    const std::uint16_t size = LoadWord(element.data + kCellAttrFont + 2);
    if (LoadWord(element.data + kCellAttrFont) == 0 || size == 0 || size > kLargestCellPointSize) {
      return false;
    }
  }
  return true;
}

}  // namespace velor
