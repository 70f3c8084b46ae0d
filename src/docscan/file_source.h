// FileSource gives a document's readers random access to an open file of
// the platform, so that its header, font scan and structure come through
// one open.
#ifndef VELOR_DOCSCAN_FILE_SOURCE_H_
#define VELOR_DOCSCAN_FILE_SOURCE_H_

#include <cstddef>
#include <cstdint>

#include "geos/document_source.h"
#include "platform/platform.h"

namespace velor {

// An open file of the platform; the caller opens and closes it.
class FileSource final : public DocumentSource {
 public:
  FileSource(Platform& platform, int handle, std::uint64_t size)
      : platform_(platform), handle_(handle), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  int ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t& got) override {
    got = 0;
    if (offset != position_) {
      const int status = platform_.SeekFile(handle_, static_cast<std::int64_t>(offset));
      if (status != kStatusOk) return status;
      position_ = offset;
    }
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (got < size) {
      std::size_t piece = 0;
      const int status = platform_.ReadFile(handle_, out + got, size - got, piece);
      if (status != kStatusOk) return status;
      if (piece == 0) break;
      got += piece;
      position_ += piece;
    }
    return kStatusOk;
  }

 private:
  Platform& platform_;
  int handle_;
  std::uint64_t size_;
  std::uint64_t position_ = 0;
};

}  // namespace velor

#endif  // VELOR_DOCSCAN_FILE_SOURCE_H_
