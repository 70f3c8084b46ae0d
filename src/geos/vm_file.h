// VmFile reads the block structure of a version-2 GeoWorks VM file through a
// DocumentSource: the VM file header behind the 256-byte file header, the
// VM header with its block table, and single blocks by their VM block
// handle. Every position and size is checked against the file before it is
// read; each block is read at most once per document, into memory that is
// reserved once for the document and never exceeds the file's size.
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
  // Reads the VM file header and the block table of `source`. Returns 0,
  // kStructureNotVm, kStructureDamaged (the VM header or its block table
  // does not fit the file) or the source's failure status.
  int Load(DocumentSource& source);

  // The current and duplicated blocks, in order of their position in the
  // file (backup copies and freed blocks are not part of the document).
  const std::vector<VmBlock>& blocks() const { return byPosition_; }

  // The bytes of the block `handle`, read on first use. Returns 0,
  // kStructureNoBlock, kStructureDamaged (the block lies outside the file,
  // overlaps others or was cut short) or the source's failure status.
  int Block(std::uint16_t handle, ByteView& bytes) {
    // A handle below the first one wraps around to a slot beyond the table.
    const std::size_t offset = std::size_t{handle} - kFirstHandle;
    if (offset % kEntrySize != 0 || offset / kEntrySize >= slots_.size()) {
      return kStructureNoBlock;
    }
    const std::int32_t index = slots_[offset / kEntrySize];
    if (index < 0) return kStructureNoBlock;
    return BlockAt(static_cast<std::size_t>(index), bytes);
  }

  // As Block for blocks()[index].
  int BlockAt(std::size_t index, ByteView& bytes) {
    if (at_[index] == kNotRead) return ReadBlock(index, bytes);
    bytes.data = base_ + at_[index];
    bytes.size = byPosition_[index].size;
    return kStatusOk;
  }

 private:
  static constexpr std::size_t kFirstHandle = 0x20;
  static constexpr std::size_t kEntrySize = 12;
  static constexpr std::size_t kNotRead = ~std::size_t{0};

  // Checks blocks()[index] against the file and the bytes still allowed,
  // then reads it (or looks at it where the document lies in memory).
  int ReadBlock(std::size_t index, ByteView& bytes);

  DocumentSource* source_ = nullptr;
  std::uint64_t fileSize_ = 0;
  std::vector<std::uint8_t> header_;  // the VM header when the document is not in memory
  std::vector<std::uint64_t> order_;  // position and table index of each block, for sorting
  std::vector<VmBlock> byPosition_;
  std::vector<std::size_t> at_;      // by position: offset from base_ once read, or kNotRead
  std::vector<std::int32_t> slots_;  // by (handle - 0x20) / 12: index into byPosition_, or -1
  // The blocks read, one after the other, when the document is not in
  // memory; a document in memory is looked at where it is.
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t bufferCapacity_ = 0;
  const std::uint8_t* memory_ = nullptr;  // the source's bytes, if it holds them
  const std::uint8_t* base_ = nullptr;    // memory_ or buffer_
  std::size_t used_ = 0;                  // bytes of blocks read so far
  std::size_t budget_ = 0;                // bytes of blocks this document may read
};

}  // namespace velor

#endif  // VELOR_GEOS_VM_FILE_H_
