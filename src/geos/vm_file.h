// VmFile reads the block structure of a version-2 GeoWorks VM file through a
// DocumentSource: the VM file header behind the 256-byte file header, the
// VM header with its block table, and single blocks by their VM block
// handle. Every position and size is checked against the file before it is
// read. A document in memory is looked at where it lies; one read from a
// file is read a block at a time, when the block is asked for, into one of
// two buffers of a block each, so that the memory held does not follow the
// document's size. Blocks together may claim no more bytes than the file
// holds (blocks do not overlap).
#ifndef VELOR_GEOS_VM_FILE_H_
#define VELOR_GEOS_VM_FILE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "geos/document_source.h"
#include "geos/lmem_heap.h"

namespace velor {

// Outcomes of reading a document's structure besides 0 and the source's
// failure statuses.
inline constexpr int kStructureNotVm = 1;    // no VM file behind the header
inline constexpr int kStructureDamaged = 2;  // something does not hold together
// VmFile::Block: the handle names no block in use (not damage by itself).
inline constexpr int kStructureNoBlock = 3;

// One block in use, as its block table entry describes it.
struct VmBlock {
  std::uint16_t handle = 0;
  std::uint8_t flags = 0;  // 0x01 local-memory heap, 0x10 compressed
  std::uint16_t uid = 0;
  std::uint16_t size = 0;
  std::uint32_t position = 0;  // VM position: file offset 256 + position
};

// The uid the system gives to the data blocks of huge arrays.
inline constexpr std::uint16_t kHugeArrayDataUid = 0xFF04;

class VmFile {
 public:
  // The buffers a block is read into when the document is not in memory:
  // the block being walked, and a block it refers to (element arrays, the
  // data blocks of huge arrays). A block's bytes stay valid until another
  // block is asked for in the same buffer.
  static constexpr int kWalked = 0;
  static constexpr int kReferred = 1;

  // Reads the VM file header and the block table of `source`. Returns 0,
  // kStructureNotVm, kStructureDamaged (the VM header or its block table
  // does not fit the file) or the source's failure status.
  int Load(DocumentSource& source);

  // The current and duplicated blocks, in order of their position in the
  // file (backup copies and freed blocks are not part of the document).
  const std::vector<VmBlock>& blocks() const { return byPosition_; }

  // The bytes of the block `handle` in the buffer `slot`. Returns 0,
  // kStructureNoBlock, kStructureDamaged (the block lies outside the file,
  // the blocks asked for so far claim more bytes than the file holds, or it
  // was cut short) or the source's failure status.
  int Block(std::uint16_t handle, int slot, ByteView& bytes) {
    // A handle below the first one wraps around to a slot beyond the table.
    const std::size_t offset = std::size_t{handle} - kFirstHandle;
    if (offset % kEntrySize != 0 || offset / kEntrySize >= slots_.size()) {
      return kStructureNoBlock;
    }
    const std::int32_t index = slots_[offset / kEntrySize];
    if (index < 0) return kStructureNoBlock;
    return BlockAt(static_cast<std::size_t>(index), slot, bytes, false);
  }

  // As Block for blocks()[index]. With `heapOnly`, a large block read from
  // a file whose first bytes cannot begin a local-memory heap of its size
  // is not read further: it comes back empty (LMemHeap::Parse refuses it
  // either way).
  int BlockAt(std::size_t index, int slot, ByteView& bytes, bool heapOnly = false) {
    if (memory_ != nullptr && counted_[index] != 0) {
      bytes.data = memory_ + kFileHeaderSize + byPosition_[index].position;
      bytes.size = byPosition_[index].size;
      return kStatusOk;
    }
    return ReadBlock(index, slot, bytes, heapOnly);
  }

  // Whether the document's bytes are in memory: then the bytes of every
  // block stay valid until the next Load.
  bool inMemory() const { return memory_ != nullptr; }
  // The bytes held for blocks read from a file, kept from one document to
  // the next: room for one block in each buffer, whatever the document's size.
  std::size_t bufferBytes() const;

 private:
  static constexpr std::size_t kFirstHandle = 0x20;
  static constexpr std::size_t kEntrySize = 12;
  static constexpr std::uint64_t kFileHeaderSize = 256;
  static constexpr std::size_t kNone = ~std::size_t{0};
  static constexpr int kBuffers = 2;
  // Blocks larger than this are read whole only when their first bytes can
  // begin a heap.
  static constexpr std::size_t kProbeAbove = 4096;

  // Checks blocks()[index] against the file and the bytes still allowed the
  // first time it is asked for, then reads it into the buffer `slot` (or
  // looks at it where the document lies in memory).
  int ReadBlock(std::size_t index, int slot, ByteView& bytes, bool heapOnly);

  struct Buffer {
    std::unique_ptr<std::uint8_t[]> bytes;  // room for the largest block, once needed
    std::size_t index = kNone;              // the block it holds whole, or kNone
  };

  DocumentSource* source_ = nullptr;
  std::uint64_t fileSize_ = 0;
  std::vector<std::uint8_t> header_;  // the VM header when the document is not in memory
  std::vector<std::uint64_t> order_;  // position and table index of each block, for sorting
  std::vector<VmBlock> byPosition_;
  std::vector<std::uint8_t> counted_;  // by position: 1 once its bytes count against the budget
  std::vector<std::int32_t> slots_;    // by (handle - 0x20) / 12: index into byPosition_, or -1
  Buffer buffers_[kBuffers];
  const std::uint8_t* memory_ = nullptr;  // the source's bytes, if it holds them
  std::size_t used_ = 0;                  // bytes of the blocks asked for so far
  std::size_t budget_ = 0;                // bytes of blocks this document may ask for
};

}  // namespace velor

#endif  // VELOR_GEOS_VM_FILE_H_
