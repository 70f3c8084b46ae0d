// BlockReader reads one file as a sequence of complete 256-byte blocks, the
// form in which documents and the font buffer file are scanned. Only
// complete blocks exist: a final piece shorter than 256 bytes reads as the
// end of the file (kEndOfBlocks), exactly like a request beyond the end.
// Several blocks can be taken in one request, so that a file is read in
// large pieces while it still behaves as a series of blocks.
//
// BlockWindow is the memory a block scan works in: room for many blocks and
// zero bytes behind them, so that a pattern test near the end of the last
// complete block reads zeros instead of the file's final partial piece.
// WalkBlocks runs a scan over a whole file, handing it runs of blocks that
// each have the 256 bytes following them in view (the next block, or zeros
// after the last one).
#ifndef VELOR_DOCSCAN_BLOCK_READER_H_
#define VELOR_DOCSCAN_BLOCK_READER_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/fixed_text.h"
#include "platform/platform.h"

namespace velor {

inline constexpr std::size_t kBlockSize = 256;
// The block reader's end of file: the requested block does not exist.
inline constexpr int kEndOfBlocks = -999;

// A full file name of a directory and a file name, held without allocation.
class FullName {
 public:
  static constexpr std::size_t kCapacity = kPathWidth + 32;

  // Appends `part`; false (and the name unusable) when it does not fit.
  bool Append(std::string_view part);
  void Clear() {
    size_ = 0;
    fits_ = true;
  }
  std::string_view view() const { return std::string_view(bytes_, size_); }
  bool fits() const { return fits_; }

 private:
  char bytes_[kCapacity];
  std::size_t size_ = 0;
  bool fits_ = true;
};

class BlockReader {
 public:
  // The reader is bound to `fullName`, which must stay valid while it is
  // read; the file is opened, read only, on the first request.
  BlockReader(Platform& platform, std::string_view fullName)
      : platform_(platform), name_(fullName) {}
  // The reader reads the file open as `handle` from its current position
  // and leaves it open: its owner closes it.
  BlockReader(Platform& platform, int handle)
      : platform_(platform), handle_(handle), opened_(true), ownsHandle_(false) {}
  // Closes the file if it is still open.
  ~BlockReader();
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;

  // Delivers the next block into `block` (256 bytes) and returns 0;
  // kEndOfBlocks when it does not exist (the file is then closed);
  // kStatusNotFound for a missing file; another failure's status otherwise.
  int ReadBlock(std::uint8_t* block);

  // As ReadBlock for up to `maxBlocks` consecutive blocks at once: 0 with
  // `blocks` (at least 1) delivered into `destination`, or a status as
  // above. Blocks read before a failure are delivered first; the failure
  // comes with the next request.
  int ReadBlocks(std::uint8_t* destination, std::size_t maxBlocks, std::size_t& blocks);

  // The status of opening the file: 0 once it was opened (or before the
  // first request), else the failure's status.
  int openStatus() const { return openStatus_; }

 private:
  Platform& platform_;
  std::string_view name_;
  int handle_ = -1;
  bool opened_ = false;
  bool ownsHandle_ = true;
  bool ended_ = false;
  int openStatus_ = kStatusOk;
  int pendingFailure_ = kStatusOk;
};

class BlockWindow {
 public:
  // Zero bytes kept behind the last complete block; more than any pattern
  // reaches beyond its start.
  static constexpr std::size_t kPadding = 64;
  // Blocks read in one piece when the large window can be had.
  static constexpr std::size_t kLargeBlocks = 256;
  static constexpr std::size_t kSmallBlocks = 2;

  // A window of two blocks in its own storage.
  BlockWindow() = default;
  // A window of kLargeBlocks blocks obtained from the platform once; when
  // the platform refuses it, the two-block window is used instead (the
  // same results, read in smaller pieces).
  explicit BlockWindow(Platform& platform);
  ~BlockWindow();
  BlockWindow(const BlockWindow&) = delete;
  BlockWindow& operator=(const BlockWindow&) = delete;

  std::uint8_t* data() { return large_ != nullptr ? large_ : small_; }
  std::size_t capacityBlocks() const { return large_ != nullptr ? kLargeBlocks : kSmallBlocks; }

 private:
  Platform* platform_ = nullptr;
  std::uint8_t* large_ = nullptr;
  alignas(16) std::uint8_t small_[kSmallBlocks * kBlockSize + kPadding] = {};
};

// Reads the whole file of `reader` through `window` and calls
// `scan(const std::uint8_t* blocks, std::size_t count)` for consecutive runs
// of blocks in file order. Behind the last block of each run lie the 256
// bytes that follow it in the file, or, after the last complete block,
// BlockWindow::kPadding zero bytes. `scan` returns false to stop. Returns
// kEndOfBlocks after the last block was scanned, 0 when `scan` stopped, or
// the status of a failure to open or read (the blocks before the last one
// read are scanned by then).
template <typename Scan>
int WalkBlocks(BlockReader& reader, BlockWindow& window, Scan&& scan) {
  std::uint8_t* const data = window.data();
  const std::size_t capacity = window.capacityBlocks();
  std::size_t held = 0;  // blocks at the start of the window not yet scanned
  for (;;) {
    std::size_t got = 0;
    const int status = reader.ReadBlocks(data + held * kBlockSize, capacity - held, got);
    if (status == kEndOfBlocks) {
      std::memset(data + held * kBlockSize, 0, BlockWindow::kPadding);
      if (held > 0 && !scan(static_cast<const std::uint8_t*>(data), held)) return kStatusOk;
      return kEndOfBlocks;
    }
    if (status != kStatusOk) return status;
    held += got;
    if (held < 2) continue;
    // The last block stays in view for the next run.
    const std::size_t ready = held - 1;
    if (!scan(static_cast<const std::uint8_t*>(data), ready)) return kStatusOk;
    std::memmove(data, data + ready * kBlockSize, kBlockSize);
    held = 1;
  }
}

}  // namespace velor

#endif  // VELOR_DOCSCAN_BLOCK_READER_H_
