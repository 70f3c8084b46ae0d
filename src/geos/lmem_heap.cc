#include "geos/lmem_heap.h"

namespace velor {

bool ChunkArray::Parse(ByteView chunk, std::size_t headerSize) {
  if (headerSize < 8 || chunk.size < headerSize) return false;
  const std::size_t count = LoadWord(chunk.data);
  const std::size_t elementSize = LoadWord(chunk.data + 2);
  const std::size_t first = LoadWord(chunk.data + 6);
  if (first < headerSize || first > chunk.size) return false;
  const std::size_t room = chunk.size - first;
  if (elementSize != 0) {
    if (count > room / elementSize) return false;
  } else {
    // An offset table of one word per element, then the elements, each
    // from its offset to the next one's (the last to the chunk's end).
    if (count > room / 2) return false;
    std::size_t previous = first + 2 * count;
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t at = LoadWord(chunk.data + first + 2 * i);
      if (at < previous || at > chunk.size) return false;
      previous = at;
    }
  }
  chunk_ = chunk;
  count_ = count;
  elementSize_ = elementSize;
  first_ = first;
  return true;
}

ByteView ChunkArray::VariableElement(std::size_t index) const {
  const std::size_t at = LoadWord(chunk_.data + first_ + 2 * index);
  const std::size_t end =
      index + 1 < count_ ? LoadWord(chunk_.data + first_ + 2 * (index + 1)) : chunk_.size;
  return {chunk_.data + at, end - at};
}

}  // namespace velor
