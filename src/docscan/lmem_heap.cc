/*
 * Checks and reads two binary layouts, a heap block with its handle table and a chunk holding an
 * array. Each Parse stores its fields only after every check has passed, so a failure leaves the
 * object as it was. Element relies on those checks and does none itself.
 */
#include "docscan/lmem_heap.h"

namespace velor {

bool LMemHeap::Parse(ByteView block) {
  if (block.size < kHeaderSize) return false;
  const std::size_t table = LoadWord(block.data + 2);
  const std::size_t handles = LoadWord(block.data + 10);
  if (table < kHeaderSize || table % 2 != 0 || handles == 0) return false;
  // A table at 32 with 8 handles needs a block of at least 48 bytes.
  if (table + 2 * handles > block.size) return false;
  block_ = block;
  table_ = table;
  handles_ = handles;
  type_ = LoadWord(block.data + 6);
  return true;
}

// Eight bytes is the least header, since the word at offset 6 is read.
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
    // Offsets may not point into the table or run backwards, which keeps `end - at` in Element
    // from wrapping; equal offsets make an empty element.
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

// `index` must be below the count.
ByteView ChunkArray::Element(std::size_t index) const {
  if (elementSize_ != 0) return {chunk_.data + first_ + index * elementSize_, elementSize_};
  const std::size_t at = LoadWord(chunk_.data + first_ + 2 * index);
  const std::size_t end =
      index + 1 < count_ ? LoadWord(chunk_.data + first_ + 2 * (index + 1)) : chunk_.size;
  return {chunk_.data + at, end - at};
}

}  // namespace velor
