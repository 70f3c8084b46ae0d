/*
 * Checks which blocks LMemHeap accepts and which chunks it hands out, using small heaps assembled
 * word by word. OneSlotHeap builds a block with a single handle, so that a case can move its chunk
 * across one limit at a time. View only points into the string it is given, so the string must
 * outlive the heap and the chunks found through it.
 */
#include "geos/lmem_heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/vm_fixture.h"

namespace velor {
namespace {

using testing::Word;

ByteView View(const std::string& bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// A heap of `size` bytes whose table of one slot (handle 0x30) holds
// `slot`; `sizeWord` is written before the offset `slot` names when it lies
// in the block.
std::string OneSlotHeap(std::size_t size, std::uint16_t slot, std::uint16_t sizeWord) {
  // The words put the table offset 0x30 at +2, the heap type 0 at +6 and the handle count 1 at
  // +10.
  std::string bytes = Word(0) + Word(0x30) + Word(0) + Word(0) + Word(0) + Word(1);
  bytes.resize(0x30, '\0');
  bytes += Word(slot);
  // A size word read from the filler would be 0x5A5A, far too large for a 64-byte block, so a read
  // at the wrong place fails.
  bytes.resize(size, '\x5A');
  // Slot 0x11 puts the size word at bytes 0x0F and 0x10, behind the last header word Parse reads,
  // so the heap still parses.
  if (slot >= 2 && slot <= size) bytes.replace(slot - 2u, 2, Word(sizeWord));
  return bytes;
}

TEST(LMemHeap, AChunkIsFoundOnlyWhereItLiesWholeInTheBlock) {
  struct Case {
    const char* name;
    std::size_t blockSize;
    std::uint16_t slot;
    std::uint16_t sizeWord;
    bool found;
    std::size_t chunkSize;
  };
  // Offset 0x38 is 56: a size word of 10 gives 8 bytes that end at 64, while 11 gives 9 and runs
  // one over. In the longest block, offset 0xFFFE with size word 3 leaves exactly one byte.
  const Case cases[] = {
      {"a chunk", 64, 0x20, 10, true, 8},
      {"a chunk that ends with the block", 64, 0x38, 10, true, 8},
      {"an empty chunk at the block's end", 64, 64, 2, true, 0},
      {"a chunk one byte too long", 64, 0x38, 11, false, 0},
      {"a size word below 2", 64, 0x20, 1, false, 0},
      {"a size word of 0", 64, 0x20, 0, false, 0},
      {"the first offset behind the header", 64, 0x12, 2, true, 0},
      {"its size word inside the header", 64, 0x11, 2, false, 0},
      {"an offset beyond the block", 64, 65, 2, false, 0},
      {"a free handle", 64, 0, 2, false, 0},
      {"an empty-chunk mark in a block of its length", 0xFFFF, 0xFFFF, 2, false, 0},
      {"the last offset of the longest block", 0xFFFF, 0xFFFE, 3, true, 1},
  };
  for (const Case& c : cases) {
    const std::string bytes = OneSlotHeap(c.blockSize, c.slot, c.sizeWord);
    LMemHeap heap;
    ASSERT_TRUE(heap.Parse(View(bytes))) << c.name;
    ByteView chunk;
    EXPECT_EQ(heap.Chunk(0x30, chunk), c.found) << c.name;
    EXPECT_EQ(heap.ChunkAt(0, chunk), c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(chunk.data, reinterpret_cast<const std::uint8_t*>(bytes.data()) + c.slot) << c.name;
      EXPECT_EQ(chunk.size, c.chunkSize) << c.name;
    }
  }
}

TEST(LMemHeap, OnlyHandlesOfTheTableNameChunks) {
  const std::string bytes = OneSlotHeap(64, 0x20, 10);
  LMemHeap heap;
  ASSERT_TRUE(heap.Parse(View(bytes)));
  ByteView chunk;
  // The only slot is at 0x30: lower handles wrap around, 0x31 is odd and 0x32 is already behind
  // the table.
  for (const std::uint16_t handle : {0x00, 0x10, 0x2E, 0x31, 0x32, 0xFFF0}) {
    EXPECT_FALSE(heap.Chunk(handle, chunk)) << handle;
  }
  EXPECT_FALSE(heap.ChunkAt(1, chunk));
}

TEST(LMemHeap, AHeapHoldsItsHeaderAndWholeTable) {
  struct Case {
    const char* name;
    std::string bytes;
    bool parsed;
  };
  std::string header = Word(0) + Word(0x10) + Word(0) + Word(2) + Word(0) + Word(3);
  header.resize(0x10, '\0');
  // Three slots at 0x10 need 16 + 2 * 3 = 22 bytes, so 21 are refused. The cases with a misplaced
  // table are long enough to hold it, so only its offset can fail them.
  const Case cases[] = {
      {"table of three slots", header + std::string(6, '\0'), true},
      {"table cut short", header + std::string(5, '\0'), false},
      {"header cut short", header.substr(0, 15), false},
      {"table inside the header", Word(0) + Word(0x0E) + header.substr(4) + std::string(6, '\0'),
       false},
      {"odd table offset", Word(0) + Word(0x11) + header.substr(4) + std::string(7, '\0'), false},
      {"no handles", header.substr(0, 10) + Word(0) + header.substr(12), false},
  };
  for (const Case& c : cases) {
    LMemHeap heap;
    EXPECT_EQ(heap.Parse(View(c.bytes)), c.parsed) << c.name;
    if (c.parsed) {
      EXPECT_EQ(heap.type(), kHeapObject) << c.name;
      EXPECT_EQ(heap.handleCount(), 3u) << c.name;
    }
  }
}

}  // namespace
}  // namespace velor
