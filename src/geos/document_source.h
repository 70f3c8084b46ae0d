// DocumentSource gives random access to the bytes of one document, so that
// the readers of a document (its header, the font scan, the structure
// reader) can share one open file. MemorySource reads bytes held in
// memory; docscan/file_source.h reads an open file through the platform.
#ifndef VELOR_GEOS_DOCUMENT_SOURCE_H_
#define VELOR_GEOS_DOCUMENT_SOURCE_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/status.h"

namespace velor {

class DocumentSource {
 public:
  // The document's size in bytes.
  virtual std::uint64_t Size() const = 0;
  // Reads up to `size` bytes at `offset` into `buffer`; `got` is less than
  // `size` only at the end of the document. Returns 0 or a failure status.
  virtual int ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t& got) = 0;
  // All Size() bytes of the document when they are in memory, so that a
  // reader can look at them where they are; nullptr otherwise.
  virtual const std::uint8_t* Bytes() const { return nullptr; }

 protected:
  ~DocumentSource() = default;
};

class MemorySource final : public DocumentSource {
 public:
  MemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  const std::uint8_t* Bytes() const override { return data_; }
  int ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t& got) override {
    got = 0;
    if (offset >= size_) return kStatusOk;
    got = static_cast<std::size_t>(size_ - offset) < size ? static_cast<std::size_t>(size_ - offset)
                                                          : size;
    std::memcpy(buffer, data_ + offset, got);
    return kStatusOk;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

}  // namespace velor

#endif  // VELOR_GEOS_DOCUMENT_SOURCE_H_
