// Builders for version-2 GeoWorks VM files made by the tests themselves: a
// VM file of blocks with its block table, local-memory heaps of chunks,
// character-attribute element arrays, run arrays, huge arrays, graphics
// string elements and cell attribute arrays, each as the bytes the file
// would hold.
//
//   VmFileBuilder vm;
//   HeapBuilder attrs;
//   attrs.AddChunk(CharAttrArrayChunk({CharAttr({.font = 0x1000})}));
//   const std::uint16_t attrBlock = vm.AddBlock(attrs.Bytes());
//   std::string file = vm.Build();
#ifndef VELOR_TESTS_SUPPORT_VM_FIXTURE_H_
#define VELOR_TESTS_SUPPORT_VM_FIXTURE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/geos_fixture.h"

namespace velor::testing {

// Little-endian bytes.
std::string Word(std::uint16_t value);
std::string Dword(std::uint32_t value);

class HeapBuilder {
 public:
  // A heap of `type` (0 general, 2 object). An object heap starts with the
  // chunk of one flag byte per handle; AddChunk(..., true) marks an object.
  explicit HeapBuilder(int type = 0, std::size_t headerSize = 16);
  // Adds a chunk and returns its handle.
  std::uint16_t AddChunk(const std::string& data, bool object = false);
  // Adds a free handle (slot 0).
  std::uint16_t AddFreeHandle();
  // The header's bytes after the 16 of the heap header (for huge arrays).
  void SetExtraHeader(const std::string& bytes);
  // The heap's bytes: header, handle table, chunks (each behind its size word).
  std::string Bytes() const;

 private:
  int type_;
  std::size_t headerSize_;
  std::string extra_;
  std::vector<std::pair<bool, std::string>> chunks_;  // free handles hold no chunk
  std::vector<bool> objects_;
};

class VmFileBuilder {
 public:
  // A handle for a block given later with SetBlock.
  std::uint16_t ReserveHandle();
  void SetBlock(std::uint16_t handle, const std::string& bytes, std::uint8_t flags = 0x01,
                std::uint16_t uid = 0);
  std::uint16_t AddBlock(const std::string& bytes, std::uint8_t flags = 0x01,
                         std::uint16_t uid = 0);
  // Adds a huge array: its directory (with `extra` bytes behind the
  // directory header) and one data block per entry of `blocks`. Returns the
  // directory's handle.
  std::uint16_t AddHugeArray(std::uint16_t elementSize, const std::string& extra,
                             const std::vector<std::vector<std::string>>& blocks);
  // The whole file: the 256-byte file header, the VM file header, the
  // blocks in the order they were added, and the VM header with the block
  // table at the end.
  std::string Build(const GeosHeader& header = {}) const;

  // The file offset of the block table entry of `handle` in a Build().
  std::size_t EntryOffset(const std::string& file, std::uint16_t handle) const;

 private:
  struct Entry {
    std::string bytes;
    std::uint8_t flags = 0;
    std::uint16_t uid = 0;
    bool set = false;
  };
  std::vector<Entry> entries_;
};

// A character-attribute element.
struct CharAttrFields {
  std::uint16_t font = 0x1000;
  std::uint32_t references = 1;  // 3 bytes; 0xFF0000 and above: a free element
  std::uint16_t style = 0;
  std::uint16_t pointSize = 12;
  std::uint8_t width = 100;
  std::uint8_t backgroundColor = 0x0F;
};
std::string CharAttr(const CharAttrFields& fields);
// A free element of `size` bytes.
std::string FreeElement(std::size_t size);
// The chunk of a character-attribute element array of `elements`.
std::string CharAttrArrayChunk(const std::vector<std::string>& elements);
// A run: {position (3 bytes), token}.
std::string Run(std::uint32_t position, std::uint16_t token);
// The terminating run.
std::string EndRun();
// The chunk of a run array with `runs` (and the end run), naming the
// element array in `elementBlock` (0: chunk `elementChunk` of the same heap).
std::string RunArrayChunk(std::uint16_t elementBlock, std::uint16_t elementChunk,
                          const std::vector<std::string>& runs);
// Graphics string elements.
std::string SetFontOp(std::uint16_t font);
std::string SetTextAttrOp(std::uint16_t font);
std::string TextFieldOp(const std::vector<std::pair<std::string, std::uint16_t>>& runs);
// The chunk of a cell attribute element array; an element whose entry of
// `references` is 0 is kept but unused.
std::string CellAttrArrayChunk(const std::vector<std::uint16_t>& fonts,
                               const std::vector<std::uint32_t>& references);
// A text object of an object heap: a Vis part at +6 whose text is the
// chunk `text` and whose single attribute record is the chunk `attrs`.
std::string TextObject(std::uint16_t text, std::uint16_t attrs, std::uint8_t storageFlags = 0);

// A document with every structure the reader knows, and the fonts it
// applies in the order the reader finds them.
struct SampleDocument {
  std::string bytes;
  std::vector<std::uint16_t> fonts;
  // Handles of its parts, for damaging them.
  std::uint16_t textDirectory = 0;
  std::uint16_t textData = 0;
  std::uint16_t attrBlock = 0;
  std::uint16_t cellBlock = 0;
  VmFileBuilder builder;
};
SampleDocument BuildSampleDocument(const GeosHeader& header = {});

// A document whose block table spreads `blocks` blocks of 65,535 bytes of
// zeros over `size` bytes, as a sparse file holds them: only `bytes` are
// stored, and every byte from their end up to `size` is 0. Its first block
// is a heap of cell attributes with `fonts`.
struct SparseDocument {
  std::string bytes;
  std::uint64_t size = 0;
  std::vector<std::uint16_t> fonts;
};
SparseDocument BuildSparseDocument(std::uint64_t size, std::size_t blocks);

// A document of `blocks` heaps of about 64 KiB, each holding one
// character-attribute array and one run array of `runs` runs selecting
// its elements, and a handle table of `handles` slots that all point at
// that one run array. Block k applies the fonts 0x1000 + 2k and
// 0x1001 + 2k.
struct AliasedDocument {
  std::string bytes;
  std::vector<std::uint16_t> fonts;
};
AliasedDocument BuildAliasedDocument(std::size_t blocks, std::size_t runs, std::size_t handles);

// Damaged copies of a sample document.
std::string TruncatedBlockTable(const SampleDocument& doc);
std::string BlockPastEnd(const SampleDocument& doc);
std::string HugeArrayLoop(const SampleDocument& doc);

}  // namespace velor::testing

#endif  // VELOR_TESTS_SUPPORT_VM_FIXTURE_H_
