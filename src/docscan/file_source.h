// FileSource gives a document's readers random access to an open file of
// the platform, so that its header, font scan and structure come through
// one open. FileWindows keeps a few aligned windows of the file in memory
// for it, so that the structure reader's many small reads of a large
// document are served by a few large reads.
#ifndef VELOR_DOCSCAN_FILE_SOURCE_H_
#define VELOR_DOCSCAN_FILE_SOURCE_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "geos/document_source.h"
#include "platform/platform.h"

namespace velor {

// The windows of one file at a time; reused from file to file, its memory
// taken at its first use.
class FileWindows {
 public:
  static constexpr std::size_t kWindowSize = 32 << 10;
  static constexpr std::size_t kWindows = 4;

  // Forgets what was held: the next file is another one.
  void Reset() {
    for (Window& window : windows_) window.valid = false;
  }

 private:
  friend class FileSource;
  struct Window {
    bool valid = false;
    std::uint64_t start = 0;  // a multiple of kWindowSize
    std::size_t held = 0;     // bytes read; fewer than kWindowSize at the end
    std::uint8_t* bytes = nullptr;
  };
  std::unique_ptr<std::uint8_t[]> memory_;
  Window windows_[kWindows];
  std::size_t next_ = 0;  // the window to fill next, in turn
};

// An open file of the platform; the caller opens and closes it. With
// `windows`, reads shorter than a window come from windows of the file read
// whole; a window whose read fails is not kept, and the read asked for is
// then made as it was asked, so that a failure shows where it would show
// without the windows.
class FileSource final : public DocumentSource {
 public:
  FileSource(Platform& platform, int handle, std::uint64_t size, FileWindows* windows = nullptr)
      : platform_(platform), handle_(handle), size_(size), windows_(windows) {
    if (windows_ != nullptr) windows_->Reset();
  }
  std::uint64_t Size() const override { return size_; }
  int ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t& got) override {
    if (windows_ == nullptr || size >= FileWindows::kWindowSize) {
      return ReadDirect(offset, buffer, size, got);
    }
    got = 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (got < size) {
      const std::uint64_t at = offset + got;
      const FileWindows::Window* window = WindowOf(at);
      if (window == nullptr) return ReadDirect(offset, buffer, size, got);
      const auto within = static_cast<std::size_t>(at - window->start);
      if (within >= window->held) break;  // the end of the file
      const std::size_t piece = std::min(size - got, window->held - within);
      std::memcpy(out + got, window->bytes + within, piece);
      got += piece;
    }
    return kStatusOk;
  }

 private:
  // The window holding `offset`, read when none does; nullptr when its
  // read failed. Allocates the windows' memory at its first use, which
  // may throw std::bad_alloc.
  const FileWindows::Window* WindowOf(std::uint64_t offset) {
    const std::uint64_t start = offset - offset % FileWindows::kWindowSize;
    for (const FileWindows::Window& window : windows_->windows_) {
      if (window.valid && window.start == start) return &window;
    }
    if (windows_->memory_ == nullptr) {
      windows_->memory_ =
          std::make_unique<std::uint8_t[]>(FileWindows::kWindows * FileWindows::kWindowSize);
      for (std::size_t i = 0; i < FileWindows::kWindows; ++i) {
        windows_->windows_[i].bytes = windows_->memory_.get() + i * FileWindows::kWindowSize;
      }
    }
    FileWindows::Window& window = windows_->windows_[windows_->next_];
    windows_->next_ = (windows_->next_ + 1) % FileWindows::kWindows;
    window.valid = false;
    if (ReadDirect(start, window.bytes, FileWindows::kWindowSize, window.held) != kStatusOk) {
      return nullptr;
    }
    window.start = start;
    window.valid = true;
    return &window;
  }

  int ReadDirect(std::uint64_t offset, void* buffer, std::size_t size, std::size_t& got) {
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

  Platform& platform_;
  int handle_;
  std::uint64_t size_;
  FileWindows* windows_;
  // Where the file stands: not known at first, since the caller may have
  // read from it before, so the first read seeks.
  std::uint64_t position_ = ~std::uint64_t{0};
};

}  // namespace velor

#endif  // VELOR_DOCSCAN_FILE_SOURCE_H_
