// DynamicVhdSource reads the disk of a dynamic VHD (the format of Virtual
// PC, VirtualBox and Hyper-V images that grow as they are written): the
// footer "conectix" at the file's end names the dynamic header "cxsparse",
// whose block allocation table places the disk's blocks in the file, each
// behind a bitmap of its sectors. A block the table leaves unallocated
// reads as zeros. A differencing disk needs its parent image and is not
// read. The table is checked once when the disk is opened (every block
// whole in the file, no two sharing bytes), keeping 4 bytes for each block
// placed meanwhile, and read entry by entry as blocks are asked for.
#ifndef VELOR_DISK_DYNAMIC_VHD_H_
#define VELOR_DISK_DYNAMIC_VHD_H_

#include <cstddef>
#include <cstdint>

#include "disk/byte_source.h"

namespace velor {

class DynamicVhdSource final : public ByteSource {
 public:
  // `file` holds the VHD and must outlive the source.
  explicit DynamicVhdSource(ByteSource& file) : file_(file) {}

  // Reads the footer and the dynamic header: 0; kContainerUnsupported for
  // a differencing disk; kContainerDamaged when they contradict themselves
  // or the file (a header or a table past its end, a block size that is no
  // power of two from 512 bytes to 256 MiB, a disk larger than its table
  // can place, a block placed past the file's end or over another one).
  int Open();

  // The disk's size, as the footer gives it.
  std::uint64_t Size() const override { return size_; }
  int Depth() const override { return file_.Depth(); }
  // Reads the disk's bytes: kContainerDamaged where the table places a
  // block past the file's end.
  int ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t& got) override;

 private:
  // Checks the blocks the table places (see Open).
  int CheckTable();
  // The file offset of the data of `block`, or kUnallocated.
  int BlockData(std::uint32_t block, std::uint64_t& offset);
  static constexpr std::uint64_t kUnallocated = ~std::uint64_t{0};

  ByteSource& file_;
  std::uint64_t size_ = 0;
  std::uint64_t table_ = 0;  // the file offset of the block allocation table
  std::uint32_t entries_ = 0;
  std::uint32_t blockSize_ = 0;
  std::uint32_t bitmapBytes_ = 0;  // in front of each block's data
  // The block looked up last and where its data lies.
  std::uint32_t lastBlock_ = ~std::uint32_t{0};
  std::uint64_t lastData_ = 0;
};

}  // namespace velor

#endif  // VELOR_DISK_DYNAMIC_VHD_H_
