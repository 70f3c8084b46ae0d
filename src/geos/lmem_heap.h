// LMemHeap reads a block of a VM file as a GeoWorks local-memory heap: the
// 16-byte heap header, the chunk handle table and the chunks it points to.
// ChunkArray reads a chunk as a chunk array (count, element size, offset of
// the first element; fixed-size elements, or variable-size ones found
// through an offset table). Both only read bytes they were given and accept
// a structure only when every part of it lies inside those bytes, so that
// any block can be tried as a heap without trusting its flags.
#ifndef VELOR_GEOS_LMEM_HEAP_H_
#define VELOR_GEOS_LMEM_HEAP_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace velor {

// Little-endian values inside a document's bytes.
inline std::uint16_t LoadWord(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t LoadDword(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint64_t LoadQword(const std::uint8_t* p) {
  return LoadDword(p) | (static_cast<std::uint64_t>(LoadDword(p + 4)) << 32);
}

// A run of bytes that lives elsewhere.
struct ByteView {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};

// Heap types of the heap header.
inline constexpr int kHeapGeneral = 0;
inline constexpr int kHeapObject = 2;

class LMemHeap {
 public:
  static constexpr std::size_t kHeaderSize = 16;
  // The first offset of a chunk: behind the heap header and its size word.
  static constexpr std::size_t kFirstChunk = kHeaderSize + 2;

  // Takes `block` as a heap: false unless its header and whole handle table
  // fit in it (the chunks are checked one by one when asked for).
  // (Defined here, as the lookups below: every block is tried as a heap.)
  bool Parse(ByteView block) {
    if (!HeaderFits(block.data, block.size)) return false;
    const std::size_t table = LoadWord(block.data + 2);
    const std::size_t handles = LoadWord(block.data + 10);
    block_ = block;
    table_ = table;
    handles_ = handles;
    type_ = LoadWord(block.data + 6);
    // The block holds at least its header and one slot, so this does not
    // wrap; 0xFFFF marks an empty chunk even in a block that long.
    lastChunk_ = std::min<std::size_t>(block.size, 0xFFFE) - kFirstChunk;
    return true;
  }

  // Whether a block of `size` bytes that begins with `header` (its first
  // kHeaderSize bytes, when it has that many) can be a heap: its header
  // places a handle table of at least one slot inside the block. Parse
  // accepts exactly such blocks, so the rest of a block need not be read
  // when this is false.
  static bool HeaderFits(const std::uint8_t* header, std::size_t size) {
    if (size < kHeaderSize) return false;
    const std::size_t table = LoadWord(header + 2);
    const std::size_t handles = LoadWord(header + 10);
    return table >= kHeaderSize && table % 2 == 0 && handles != 0 && table + 2 * handles <= size;
  }

  int type() const { return type_; }
  std::size_t handleCount() const { return handles_; }
  // The chunk handle of the table's `index`th slot.
  std::uint16_t HandleAt(std::size_t index) const {
    return static_cast<std::uint16_t>(table_ + 2 * index);
  }
  // The bytes of the chunk `handle`: false when it is no slot of the table,
  // a free handle or an empty chunk, or when the chunk does not lie inside
  // the block.
  // (Defined here: the readers look up every chunk of every heap.)
  bool Chunk(std::uint16_t handle, ByteView& chunk) const {
    // A handle below the table wraps around to an offset beyond it.
    const std::size_t offset = std::size_t{handle} - table_;
    if (offset % 2 != 0 || offset / 2 >= handles_) return false;
    return ChunkAt(offset / 2, chunk);
  }
  // As Chunk for the table's `index`th slot, for walks over every slot.
  bool ChunkAt(std::size_t index, ByteView& chunk) const {
    if (index >= handles_) return false;
    const std::size_t at = LoadWord(Slots() + 2 * index);
    // The chunk lies behind the heap header and its own size word (a free
    // handle, 0, wraps around to beyond the block) and ends in the block (a
    // size word below 2 wraps around as well).
    if (at - kFirstChunk > lastChunk_) return false;
    const std::size_t sizeWord = LoadWord(block_.data + at - 2);
    if (sizeWord - 2 > block_.size - at) return false;
    chunk.data = block_.data + at;
    chunk.size = sizeWord - 2;
    return true;
  }
  // The handle table: handleCount() words, each 0 for a free handle,
  // 0xFFFF for an empty chunk, otherwise the offset of a chunk not yet
  // checked against the block. For walks that look at a few bytes of many
  // chunks before they ask for the whole of one.
  const std::uint8_t* Slots() const { return block_.data + table_; }
  const ByteView& block() const { return block_; }

 private:
  ByteView block_;
  std::size_t table_ = 0;
  std::size_t handles_ = 0;
  int type_ = 0;
  std::size_t lastChunk_ = 0;  // the last offset of a chunk, less kFirstChunk
};

class ChunkArray {
 public:
  // Takes `chunk` as a chunk array whose header (at least the 8 bytes of the
  // chunk array header) is `headerSize` bytes long: false unless the first
  // element starts behind the header and every element lies in the chunk.
  bool Parse(ByteView chunk, std::size_t headerSize);

  std::size_t count() const { return count_; }
  std::size_t elementSize() const { return elementSize_; }  // 0: variable size
  // Element `index` (below count()).
  ByteView Element(std::size_t index) const {
    if (elementSize_ != 0) return {chunk_.data + first_ + index * elementSize_, elementSize_};
    return VariableElement(index);
  }

 private:
  ByteView VariableElement(std::size_t index) const;

  ByteView chunk_;
  std::size_t count_ = 0;
  std::size_t elementSize_ = 0;
  std::size_t first_ = 0;
};

}  // namespace velor

#endif  // VELOR_GEOS_LMEM_HEAP_H_
