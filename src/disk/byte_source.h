// ByteSource gives random access to the bytes of a container: a disk image,
// an archive, a file inside either of them. The readers of src/disk/ and
// src/archive/ read only through it and never talk to the operating system,
// so a container can sit in a host file, in memory or inside another
// container. Depth() counts how many containers a source is nested in, so
// that a reader can refuse to open containers deeper than kMaxContainerDepth.
#ifndef VELOR_DISK_BYTE_SOURCE_H_
#define VELOR_DISK_BYTE_SOURCE_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/status.h"

namespace velor {

// A container inside a container inside a container is read; one more
// level is refused with kContainerTooDeep.
inline constexpr int kMaxContainerDepth = 3;

// The status values of the container readers are in base/status.h.

class ByteSource {
 public:
  // The source's size in bytes.
  virtual std::uint64_t Size() const = 0;
  // Reads up to `size` bytes at `offset` into `buffer`; `got` is less than
  // `size` only at the end of the source. Returns 0 or a failure status.
  virtual int ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t& got) = 0;
  // How many containers this source lies inside (0: a host file).
  virtual int Depth() const { return 0; }

 protected:
  ~ByteSource() = default;
};

// Reads `size` bytes at `offset`, all of them or kContainerDamaged.
inline int ReadExact(ByteSource& source, std::uint64_t offset, void* buffer, std::size_t size) {
  std::size_t got = 0;
  const int status = source.ReadAt(offset, buffer, size, got);
  if (status != kStatusOk) return status;
  return got == size ? kStatusOk : kContainerDamaged;
}

// Bytes held in memory.
class MemoryByteSource final : public ByteSource {
 public:
  MemoryByteSource(const std::uint8_t* data, std::size_t size, int depth = 0)
      : data_(data), size_(size), depth_(depth) {}
  std::uint64_t Size() const override { return size_; }
  int Depth() const override { return depth_; }
  int ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t& got) override {
    got = 0;
    if (offset >= size_) return kStatusOk;
    got = size_ - offset < size ? static_cast<std::size_t>(size_ - offset) : size;
    if (got > 0) std::memcpy(buffer, data_ + offset, got);
    return kStatusOk;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  int depth_;
};

// A window of another source: a partition of a disk, a VHD without its
// footer. Reads past the window's end stop there.
class SliceSource final : public ByteSource {
 public:
  SliceSource(ByteSource& base, std::uint64_t offset, std::uint64_t size)
      : base_(base), offset_(offset), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  int Depth() const override { return base_.Depth(); }
  int ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t& got) override {
    got = 0;
    if (offset >= size_) return kStatusOk;
    const std::uint64_t left = size_ - offset;
    return base_.ReadAt(offset_ + offset, buffer,
                        left < size ? static_cast<std::size_t>(left) : size, got);
  }

 private:
  ByteSource& base_;
  std::uint64_t offset_;
  std::uint64_t size_;
};

// Little-endian fields of on-disk structures.
inline std::uint16_t Le16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint64_t Be64(const std::uint8_t* p) {
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = (value << 8) | p[i];
  return value;
}
inline std::uint32_t Be32(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

}  // namespace velor

#endif  // VELOR_DISK_BYTE_SOURCE_H_
